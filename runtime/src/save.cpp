#include "runtime/src/save.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/game_memory.h"
#include "n64os/src/concurrent_queue.h"
#include "n64os/src/error_report.h"
#include "n64os/src/host/paths.h"
#include "runtime/src/capped_warning.h"
#include "runtime/src/file_backup.h"
#include "runtime/src/folders.h"
#include "runtime/src/recomp.h"

namespace recomp {

namespace fs = std::filesystem;

namespace {

// A burst of writes is saved once, after this long without a further write.
constexpr int64_t kWriteQuietUsecs = 10000;
// Requests taken in one pass before the buffer is written anyway.
constexpr int kMaxRequestsPerPass = 129;

struct SaveContext {
    std::mutex path_mutex;
    fs::path save_file_path;
    std::mutex buffer_mutex;
    std::vector<uint8_t> buffer;
    moodycamel::LightweightSemaphore write_sem;
    moodycamel::LightweightSemaphore swap_pending;
    moodycamel::LightweightSemaphore swap_ready;
    // Signalled after each of the two above, and at the run's end: the saving thread sleeps on it.
    moodycamel::LightweightSemaphore work;
    std::atomic<bool> thread_running{false};
    std::atomic<uint64_t> writes{0};
    std::atomic<uint64_t> wakeups{0};
};

SaveContext& save_context() {
    // Never destroyed: the saving thread may still run while the process ends.
    static SaveContext* context = new SaveContext();
    return *context;
}

std::atomic<uint32_t> current_save_type{kSaveNone};
std::atomic<void (*)()> swap_taken_hook{nullptr};
CappedWarning warn_out_of_bounds;

void set_save_file_path(const std::string& subfolder, const std::string& name) {
    fs::path p = get_config_path() / "saves";
    if (!subfolder.empty()) p /= n64os::host::u8path(subfolder);
    p /= n64os::host::u8path(name + ".bin");
    SaveContext& ctx = save_context();
    std::lock_guard lock(ctx.path_mutex);
    ctx.save_file_path = p;
}

// The whole image from one candidate file, or nothing when it is missing or not exactly the image's
// size (a short file is what an interrupted write leaves behind: it counts as damaged).
std::optional<std::vector<uint8_t>> read_complete_image(std::ifstream&& f, size_t size, const fs::path& path,
                                                        bool* damaged) {
    if (!f.good()) return std::nullopt;
    std::vector<uint8_t> bytes(size);
    f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    const bool complete = static_cast<size_t>(f.gcount()) == size && f.peek() == std::ifstream::traits_type::eof();
    if (complete) return bytes;
    std::fprintf(stderr, "[save] arquivo de save danificado (tamanho errado): %s\n", n64os::host::path_utf8(path).c_str());
    *damaged = true;
    return std::nullopt;
}

void read_save_file() {
    SaveContext& ctx = save_context();
    const fs::path path = get_save_file_path();
    create_folder_or_exit(path.parent_path());
    const size_t size = ctx.buffer.size();
    if (size == 0) return;
    bool damaged = false;
    std::optional<std::vector<uint8_t>> image =
        read_complete_image(std::ifstream(path, std::ios::binary), size, path, &damaged);
    if (!image) image = read_complete_image(open_input_backup_file(path, std::ios::binary), size, backup_path_of(path), &damaged);
    if (!image && damaged) std::fprintf(stderr, "[save] nenhuma cópia íntegra; o save começa zerado\n");
    std::lock_guard lock(ctx.buffer_mutex);
    if (image) ctx.buffer = std::move(*image);
    else std::fill(ctx.buffer.begin(), ctx.buffer.end(), 0);
}

// One try at writing the image to its file (through a temporary and a backup).
bool write_image_once(SaveContext& ctx, const fs::path& path) {
    std::ofstream f = open_output_file_with_backup(path, std::ios::binary);
    if (!f.good()) return false;
    size_t size;
    {
        std::lock_guard lock(ctx.buffer_mutex);
        size = ctx.buffer.size();
        f.write(reinterpret_cast<const char*>(ctx.buffer.data()), static_cast<std::streamsize>(size));
    }
    f.close();
    return !f.fail() && finalize_output_file_with_backup(path, size);
}

void save_write_file() {
    SaveContext& ctx = save_context();
    const fs::path path = get_save_file_path();
    // A file held for a moment by another program (a sync client, a virus scanner) makes a
    // replacement fail once: a few tries, a little apart, before the player is told.
    constexpr int kWriteTries = 3;
    constexpr auto kRetryPause = std::chrono::milliseconds(100);
    bool ok = write_image_once(ctx, path);
    for (int attempt = 1; !ok && attempt < kWriteTries; ++attempt) {
        std::this_thread::sleep_for(kRetryPause * attempt);
        ok = write_image_once(ctx, path);
    }
    if (!ok) {
        n64os::message_box(
            "Failed to write to the save file. Check your file permissions and whether the save folder has been "
            "moved to Dropbox or similar, as this can cause issues.");
        return;
    }
    ctx.writes.fetch_add(1);
}

void saving_thread_func() {
    SaveContext& ctx = save_context();
    while (!game_exited.load()) {
        // Asleep until a request comes, or the run's end. This pass takes every request made so far,
        // so their other tokens go; one that comes during the pass wakes the thread again.
        ctx.work.wait();
        ctx.wakeups.fetch_add(1);
        while (ctx.work.tryWait()) {
        }
        bool changed = false;
        int taken = 0;
        while (ctx.write_sem.wait(kWriteQuietUsecs)) {
            changed = true;
            if (++taken == kMaxRequestsPerPass) break;
        }
        if (changed) save_write_file();
        if (ctx.swap_pending.tryWait()) {
            if (auto hook = swap_taken_hook.load()) hook();
            // A write queued after the quiet wait ended still belongs to the old file: once the swap
            // is answered, the buffer is reloaded from the new one.
            bool pending = false;
            while (ctx.write_sem.tryWait()) pending = true;
            if (pending) save_write_file();
            ctx.swap_ready.signal();
        }
    }
}

// The part of [offset, offset + count) that lies inside the image; warns once about the rest.
uint32_t bounded_count(uint32_t offset, uint32_t count, size_t size, const char* what) {
    const uint64_t avail = offset < size ? size - offset : 0;
    if (count <= avail) return count;
    warn_out_of_bounds("[save] %s fora da imagem de save: offset 0x%X + %u (imagem de %llu bytes)\n", what, offset,
                       count, static_cast<unsigned long long>(size));
    return static_cast<uint32_t>(avail);
}

}  // namespace

uint32_t save_image_size(uint32_t save_type) {
    switch (save_type) {
        case kSaveEeprom4k: return 512;
        case kSaveEeprom16k: return 2048;
        case kSaveSram: return 32768;
        case kSaveFlashram:
        case kSaveAllowAll: return 131072;
        default: return 0;
    }
}

bool save_region_usable(uint32_t save_type) { return save_type == kSaveSram || save_type == kSaveAllowAll; }

void set_save_type(uint32_t save_type) { current_save_type.store(save_type); }
uint32_t get_save_type() { return current_save_type.load(); }

void start_saving(uint8_t* rdram) {
    (void)rdram;
    SaveContext& ctx = save_context();
    set_save_file_path("", get_current_game_id());
    ctx.buffer.assign(save_image_size(get_save_type()), 0);
    read_save_file();
    ctx.thread_running.store(true);
    std::thread(saving_thread_func).detach();
}

void save_write(uint8_t* rdram, uint32_t ram_addr, uint32_t offset, uint32_t count) {
    SaveContext& ctx = save_context();
    {
        std::lock_guard lock(ctx.buffer_mutex);
        const uint32_t n = bounded_count(offset, count, ctx.buffer.size(), "escrita");
        copy_from_game(rdram, ram_addr, ctx.buffer.data() + (n ? offset : 0), n);
    }
    ctx.write_sem.signal();
    ctx.work.signal();
}

void save_read(uint8_t* rdram, uint32_t ram_addr, uint32_t offset, uint32_t count) {
    SaveContext& ctx = save_context();
    std::lock_guard lock(ctx.buffer_mutex);
    const uint32_t n = bounded_count(offset, count, ctx.buffer.size(), "leitura");
    copy_to_game(rdram, ram_addr, ctx.buffer.data() + (n ? offset : 0), n);
    for (uint32_t i = n; i < count; i++) store_u8(rdram, ram_addr + i, 0);
}

bool change_save_file(const std::string& subfolder, const std::string& name) {
    if ((!subfolder.empty() && !is_plain_path_component(subfolder)) || !is_plain_path_component(name)) {
        std::fprintf(stderr, "[save] nome de arquivo de save recusado: \"%s\" / \"%s\"\n", subfolder.c_str(),
                     name.c_str());
        return false;
    }
    SaveContext& ctx = save_context();
    if (ctx.thread_running.load()) {
        // The saving thread answers once the pending changes of the old file are written.
        ctx.swap_pending.signal();
        ctx.work.signal();
        ctx.swap_ready.wait();
    }
    set_save_file_path(subfolder, name);
    read_save_file();
    return true;
}

fs::path get_save_file_path() {
    SaveContext& ctx = save_context();
    std::lock_guard lock(ctx.path_mutex);
    return ctx.save_file_path;
}

bool is_plain_path_component(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) return false;
    }
    // Windows drops trailing dots and spaces, so "a." would name the file "a".
    if (name.back() == '.' || name.back() == ' ') return false;
    // Device names stay devices with any extension ("NUL.txt").
    std::string base(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::toupper(c); });
    static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view d : kDevices)
        if (base == d) return false;
    if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '0' && base[3] <= '9')
        return false;
    return true;
}

uint64_t save_file_writes() { return save_context().writes.load(); }

uint64_t saving_thread_wakeups() { return save_context().wakeups.load(); }

void wake_saving_thread_for_run_end() { save_context().work.signal(); }

void set_save_swap_hook(void (*hook)()) { swap_taken_hook.store(hook); }

}  // namespace recomp
