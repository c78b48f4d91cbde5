// The pak save manager end to end: the kernel booted on a synthetic image, its controller thread
// serving the manager's requests with the Controller Pak functions over a pak image file. A career
// file written through the requests lands in the image file page by page and reads back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <vector>

#include "game/career/pak_manager.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/kernel_os_calls.h"
#include "input/pak/pak_image.h"
#include "tests/game/kernel_boot_harness.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/temp_folder.h"

using namespace zrv::game;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;
namespace pm = zrv::game::pak_manager;
namespace pw = zrv::game::pak_words;

namespace {

constexpr uint32_t kRoundTripManager = pm::kAddress;
constexpr uint32_t kRoundTripBuffer = 0x80600000u;  // above the console's 4 MB, clear of the game

// The i / 256 term adds one per page: byte j of page p is (37 x j + p) mod 256, so byte 0 is 0 and
// byte 256 is 1. Without it every page would hold the same bytes and a swapped page would go
// unnoticed.
uint8_t pattern_byte(uint32_t i) { return static_cast<uint8_t>((i * 37 + i / 256) & 0xFF); }

// Set by the frame callback and polled by the child's main code, hence atomic. 10 means finished;
// 100 means no career file was found, which ends the wait early as well.
std::atomic<int> stage{0};
std::atomic<bool> read_back_matches{false};

// One request routine per frame until it is done, then the next stage.
void drive(uint8_t* rdram, recomp::CpuContext* ctx, uint64_t) {
    // Runs one game routine 0x400 bytes below the frame's own r29, the MIPS stack pointer, and
    // returns its v0.
    const auto call = [&](recomp::recomp_func_t* fn, std::initializer_list<uint32_t> args) {
        zrv::test::Call c(rdram, static_cast<uint32_t>(ctx->r29) - 0x400u);
        for (uint32_t a : args) c.arg(a);
        return c.run(fn).v0();
    };
    const uint32_t m = kRoundTripManager;
    // A routine that does not return 1 leaves the stage alone, so the next frame calls it again
    // with the same arguments.
    switch (stage.load()) {
    case 0:
        // Both queues have to exist before stage 1 issues the first request through them.
        os_create_queue(rdram, ctx, pw::kRequestQueue, pw::kRequestSlot, 1);
        os_create_queue(rdram, ctx, pw::kReplyQueue, pw::kReplySlot, 1);
        store_u32(rdram, pw::kRequest + pak_request::kData, kRoundTripBuffer);
        // Each port starts as unknown, so what stage 6 reads for port 0 was put there by the
        // requests.
        for (int32_t p = 0; p < pm::kPorts; p++) {
            store_u32(rdram, pm::port_word(m, pm::kPortKind, p), pm::kNotExamined);
            store_u32(rdram, pm::port_word(m, pm::kPortFile, p), pm::kFileUnknown);
        }
        store_u8(rdram, m + pm::kPakMask, 1);
        store_u32(rdram, m + pm::kOperation, pm::kSaveCareer);
        stage = 1;
        break;
    case 1: if (call(pak_request_init_pak, {m}) == 1) stage = 2; break;
    case 2: if (call(pak_request_num_files, {m}) == 1) stage = 3; break;
    case 3: if (call(pak_request_free_blocks, {m}) == 1) stage = 4; break;
    case 4: if (call(pak_request_find_file, {m}) == 1) stage = 5; break;
    case 5: if (call(pak_request_allocate_file, {m}) == 1) stage = 6; break;
    case 6:
        // Stopping here leaves read_back_matches false, so the child returns 23 at once instead of
        // waiting out its 60 seconds.
        if (load_u32(rdram, pm::port_word(m, pm::kPortFile, 0)) != static_cast<uint32_t>(pm::kCareerFile)) {
            stage = 100;
            break;
        }
        for (uint32_t i = 0; i < career_file::kBytes; i++) store_u8(rdram, kRoundTripBuffer + i, pattern_byte(i));
        stage = 7;
        break;
    case 7: if (call(pak_request_read_write, {m, 0, 1}) == 1) stage = 8; break;
    case 8:
        // Clears the buffer between the write and the read, so that a pattern found at stage 9 can
        // only have come from the pak.
        for (uint32_t i = 0; i < career_file::kBytes; i++) store_u8(rdram, kRoundTripBuffer + i, 0);
        store_u32(rdram, m + pm::kOperation, pm::kLoadCareer);
        stage = 9;
        break;
    case 9:
        if (call(pak_request_read_write, {m, 1, 1}) == 1) {
            bool same = load_u8(rdram, m + pm::kFinished) == 0;
            for (uint32_t i = 0; i < career_file::kBytes && same; i++) same = load_u8(rdram, kRoundTripBuffer + i) == pattern_byte(i);
            // Stored before the stage becomes 10: the waiting code reads the result as soon as it
            // sees that stage.
            read_back_matches = same;
            stage = 10;
        }
        break;
    default:
        break;
    }
}

}  // namespace

// The file's eleven pages in the image file, in file order: 0 when they all are.
int pages_in_order(const std::string& pak_file) {
    std::ifstream in(pak_file, std::ios::binary);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The image is 128 pages of 256 bytes. A file that could not be opened gives an empty vector
    // and ends here too.
    if (image.size() != 32768u) return 30;
    size_t last = 0;
    for (uint32_t page = 0; page < career_file::kBytes / 256; page++) {
        std::vector<uint8_t> want(256);
        for (uint32_t i = 0; i < 256; i++) want[i] = pattern_byte(page * 256 + i);
        // 0 can stand for "not found" because the search starts at offset 256.
        size_t found = 0;
        for (size_t at = 256; at + 256 <= image.size(); at += 256) {
            if (std::equal(want.begin(), want.end(), image.begin() + static_cast<std::ptrdiff_t>(at))) {
                found = at;
                break;
            }
        }
        // Offsets must rise but need not touch: 1280 then 1792 passes, 1280 then 1024 fails.
        if (found == 0 || found <= last) {
            std::printf("page %u found at %zu after %zu\n", page, found, last);
            return 31;
        }
        last = found;
    }
    return 0;
}

// The child's exit code tells which step failed: 20 loading the image, 21 the boot, 22 the wait,
// 23 the read-back, 30 the image size, 31 a page missing or out of order.
TEST(PakRoundTrip, ACareerFileWrittenThroughTheControllerThreadReadsBackWhole) {
    auto r = zrv::test::run_in_child([] {
        // The child process has its own folder: the image file is checked here.
        zrv::test::TempFolder folder;
        const std::string pak_file = (folder.path() / "zrv_pak0.mpk").string();
        if (!zrv::pak::pak_load(pak_file)) return 20;
        zrv::test::KernelBootOptions options;
        options.drive_frames = true;
        options.on_frame = drive;
        if (zrv::test::boot_kernel(options) == nullptr) return 21;
        if (!zrv::test::wait_for([] { return stage.load() >= 10; }, 60.0)) {
            std::printf("stopped at stage %d\n", stage.load());
            return 22;
        }
        if (!read_back_matches) return 23;
        {
            // The inner scope releases the lock once the image is saved, and the save has to come
            // before pages_in_order opens the file.
            std::lock_guard<std::mutex> lock(zrv::pak::pak_mutex);
            zrv::pak::pak_save();
        }
        return pages_in_order(pak_file);
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.output;
}
