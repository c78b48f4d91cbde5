#pragma once
// The one Controller Pak the system serves, in the first controller port: a 32,768-byte image held
// in memory and mirrored in one file. Everything inside the image (ID area, page tables, directory,
// files) is reached only through the block access below, under `pak_mutex`.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace zrv::pak {

constexpr uint32_t kPakImageSize = 32768;
constexpr uint32_t kPakBlockSize = 32;
constexpr uint32_t kPakBlockCount = kPakImageSize / kPakBlockSize;  // 1024
constexpr uint32_t kPakBlocksPerPage = 8;
constexpr uint32_t kPakPageCount = 128;
constexpr uint32_t kPakPageSize = kPakBlocksPerPage * kPakBlockSize;  // 256

using PakBlock = std::array<uint8_t, kPakBlockSize>;

// The console library's pak result codes, as the game receives them.
enum PakResult : int32_t {
    kPakOk = 0,
    kPakNoPack = 1,
    kPakNewPack = 2,
    kPakInconsistent = 3,
    kPakContrFail = 4,
    kPakInvalid = 5,
    kPakBadData = 6,
    kPakDataFull = 7,
    kPakDirFull = 8,
    kPakExist = 9,
    kPakIdFatal = 10,
    kPakDevice = 11,
};

struct PakState {
    uint8_t inserted = 0;  // 1 while an image is in memory
    std::array<uint8_t, kPakImageSize> image{};
    uint8_t dirty = 0;           // 1 while the image differs from its file
    uint32_t repair_serial = 0;  // stamped into each repaired ID block, then incremented
};

extern PakState pak_state;
extern std::mutex pak_mutex;
extern std::string pak_path;                  // UTF-8 path of the image file
extern std::atomic<uint8_t> pak_available;    // set once, before the game runs; read without the lock
extern uint8_t pak_log_enabled;               // ZRV_PAKLOG present
extern std::atomic<uint64_t> pak_call_count;  // osPfs calls since start, NOPACK answers included
extern uint64_t pak_write_count;              // successful writes of the image file

// Loads the image from `path` or, when the file is missing or has another size than 32,768 bytes,
// creates a freshly formatted one there (the bad file kept as a ".invalido" copy first). A file
// that exists but cannot be read, or that cannot be kept, is never replaced: the pak then stays
// unavailable for the run. Returns `pak_available`.
uint8_t pak_load(const std::string& path);
// Writes the image through "<path>.tmp" when it is available and dirty. Caller holds pak_mutex.
void pak_save();
uint8_t pak_present();
// Final save and the statistics line; the shell's exit paths call it.
void pak_shutdown_report();
// Clears, formats and marks dirty the image (creation path of pak_load). Caller holds pak_mutex.
void pak_new_image();
void pak_log_init();

// Block access; caller holds pak_mutex. Blocks above 1023 read as zeros and ignore writes.
PakBlock pak_read_block(uint32_t block);
// Stores the bytes only when they differ from the block's, marking the image dirty.
PakResult pak_write_block(uint32_t block, const PakBlock& bytes);

// Back to the state before pak_load (no image, counters cleared), for a second start inside one
// process. Takes pak_mutex.
void pak_reset_state();

}  // namespace zrv::pak
