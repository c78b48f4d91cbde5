#pragma once
// The cartridge image: identity, the stored copy in the data folder, and the reads PI makes from it.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/cpu_context.h"
#include "runtime/src/recomp.h"

namespace recomp {

constexpr uint32_t kCartPhysBase = 0x10000000u;
constexpr uint32_t kCartHandleAddr = 0x80800000u;
constexpr uint32_t kCartUncachedBase = 0xB0000000u;
constexpr uint64_t kMaxRomSize = 64ull << 20;  // the largest cartridge

enum class RomResult : int {
    Accepted = 0,
    Unreadable = 1,         // missing, unreadable or empty file
    NotARom = 2,            // none of the three byte orders
    WrongGame = 3,          // another game's image
    StoreFailed = 4,        // the right image, but the stored copy could not be written
    WrongVersion = 5,       // same header title, another digest
    GameNotRegistered = 6,
};

bool check_hash(std::span<const uint8_t> bytes, uint64_t expected);
uint64_t rom_digest(std::span<const uint8_t> bytes);
std::vector<uint8_t> read_file(const std::filesystem::path& path);
// Writes to a temporary name beside the target and moves it into place; false on any failure, with
// its reason in `reason` when given.
bool write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string* reason = nullptr);

// Puts an image in big-endian order from any of the three byte orders (zero-padded to 4 bytes).
// False when the first word matches none of them.
bool normalize_rom_byte_order(std::vector<uint8_t>& bytes);

// A file larger than kMaxRomSize is refused as NotARom without being read. On StoreFailed, `store_error`
// (when given) receives the reason the stored copy could not be written.
RomResult select_rom(const std::filesystem::path& path, const std::string& game_id,
                     std::string* store_error = nullptr);
bool check_stored_rom(const GameEntry& entry);
bool load_stored_rom(const std::string& game_id);
std::filesystem::path stored_rom_path(const std::string& game_id);

void set_rom_contents(std::vector<uint8_t>&& bytes);
std::span<const uint8_t> get_rom();

// Reads past the end of the image give zeros (with one capped warning).
void do_rom_read(uint8_t* rdram, uint64_t ram_addr, uint32_t phys_addr, uint64_t num_bytes);
void do_rom_pio(uint8_t* rdram, uint64_t ram_addr, uint32_t phys_addr);

void osCartRomInit_recomp(uint8_t* rdram, CpuContext* ctx);

}  // namespace recomp
