#include "input/pak/pak_image.h"

#include <algorithm>
#include <cstring>

#include "n64os/src/host/host_os.h"

namespace zrv::pak {

PakState pak_state;
std::mutex pak_mutex;
std::string pak_path;
std::atomic<uint8_t> pak_available{0};
uint8_t pak_log_enabled = 0;
std::atomic<uint64_t> pak_call_count{0};
uint64_t pak_write_count = 0;

void pak_log_init() { pak_log_enabled = n64os::host::has_env("ZRV_PAKLOG") ? 1 : 0; }

namespace {
// The log switch is read during start-up, before main, like the rest of the environment.
const bool pak_log_ready = (pak_log_init(), true);
}  // namespace

uint8_t pak_present() { return pak_available.load(std::memory_order_acquire); }

PakBlock pak_read_block(uint32_t block) {
    PakBlock out{};
    if (block < kPakBlockCount) std::memcpy(out.data(), pak_state.image.data() + block * kPakBlockSize, kPakBlockSize);
    return out;
}

PakResult pak_write_block(uint32_t block, const PakBlock& bytes) {
    if (pak_state.inserted != 1) return kPakNoPack;
    if (block >= kPakBlockCount) return kPakOk;
    uint8_t* stored = pak_state.image.data() + block * kPakBlockSize;
    // Identical bytes leave the image clean, so calls that change nothing never rewrite the file.
    if (std::memcmp(stored, bytes.data(), kPakBlockSize) != 0) {
        std::memcpy(stored, bytes.data(), kPakBlockSize);
        pak_state.dirty = 1;
    }
    return kPakOk;
}

void pak_reset_state() {
    std::lock_guard<std::mutex> lock(pak_mutex);
    (void)pak_log_ready;
    pak_state = PakState{};
    pak_path.clear();
    pak_available.store(0);
    pak_call_count.store(0);
    pak_write_count = 0;
}

}  // namespace zrv::pak
