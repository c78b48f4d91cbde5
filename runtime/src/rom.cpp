/*
 * Imports, checks and serves the cartridge image. select_rom reads a picked file, brings it to
 * big-endian order and stores it under the game's id if its hash matches. load_stored_rom checks
 * that stored copy and moves it into rom, from which do_rom_read copies to game memory. A stored
 * image that fails its check is deleted.
 */
#include "runtime/src/rom.h"

#include <cstdio>
#include <fstream>
#include <system_error>
#include <xxhash.h>

#include "common/game_memory.h"
#include "runtime/src/capped_warning.h"

namespace recomp {

namespace {

std::vector<uint8_t> rom;
CappedWarning warn_out_of_range;

}  // namespace

uint64_t rom_digest(std::span<const uint8_t> bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

bool check_hash(std::span<const uint8_t> bytes, uint64_t expected) { return rom_digest(bytes) == expected; }

// An empty result stands alike for a missing, unreadable or empty file. A read that stops early
// returns the bytes it got, so callers rely on the hash to notice.
std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return {};
    const std::streamoff size = f.tellg();
    if (size <= 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(bytes.data()), size);
    bytes.resize(static_cast<size_t>(f.gcount()));
    return bytes;
}

// Writes beside the target and then renames over it, so a failed write leaves an earlier file at
// path as it was.
bool write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string* reason) {
    const auto fail = [reason](const std::string& why) {
        if (reason != nullptr) *reason = why;
        return false;
    };
    std::filesystem::path temp = path;
    temp += ".temp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!f) return fail("nao consegui criar o arquivo temporario");
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closed before the test so that errors from flushing buffered bytes are caught too.
        f.close();
        if (!f) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return fail("a escrita falhou (disco cheio?)");
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        // Taken first, because the remove below overwrites ec.
        const std::string why = ec.message();
        std::filesystem::remove(temp, ec);
        return fail(why);
    }
    return true;
}

bool normalize_rom_byte_order(std::vector<uint8_t>& bytes) {
    // Padded with zeros to whole words, 5 bytes becoming 8, so that the swaps below stay inside
    // the buffer.
    bytes.resize((bytes.size() + 3) & ~size_t{3}, 0);
    if (bytes.size() < 4) return false;
    const uint8_t* h = bytes.data();
    // The first four bytes tell the order: 80 37 12 40 is already big-endian.
    if (h[0] == 0x80 && h[1] == 0x37 && h[2] == 0x12 && h[3] == 0x40) return true;
    // Bytes swapped in pairs: 37 80 40 12 becomes 80 37 12 40.
    if (h[0] == 0x37 && h[1] == 0x80 && h[2] == 0x40 && h[3] == 0x12) {
        for (size_t i = 0; i < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
        return true;
    }
    // Each word reversed: 40 12 37 80 becomes 80 37 12 40.
    if (h[0] == 0x40 && h[1] == 0x12 && h[2] == 0x37 && h[3] == 0x80) {
        for (size_t i = 0; i < bytes.size(); i += 4) {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
        return true;
    }
    return false;
}

std::filesystem::path stored_rom_path(const std::string& game_id) {
    // The id's bytes are taken as UTF-8, whatever the host's narrow encoding is.
    return get_config_path() / std::filesystem::path(std::u8string(game_id.begin(), game_id.end()) + u8".z64");
}

RomResult select_rom(const std::filesystem::path& path, const std::string& game_id, std::string* store_error) {
    std::optional<GameEntry> entry = find_game(game_id);
    if (!entry) return RomResult::GameNotRegistered;
    // Any file can be picked; one larger than the largest cartridge is refused before it is read whole.
    std::error_code size_ec;
    const uintmax_t size = std::filesystem::file_size(path, size_ec);
    // If the size cannot be had, the read below decides instead.
    if (!size_ec && size > kMaxRomSize) return RomResult::NotARom;
    std::vector<uint8_t> bytes = read_file(path);
    if (bytes.empty()) return RomResult::Unreadable;
    if (!normalize_rom_byte_order(bytes)) return RomResult::NotARom;
    // Hashed after the reordering, so a matching dump is accepted in any of the three byte orders.
    if (check_hash(bytes, entry->rom_hash)) {
        return write_file(stored_rom_path(game_id), bytes, store_error) ? RomResult::Accepted : RomResult::StoreFailed;
    }
    const std::string& name = entry->internal_name;
    // The title only refines the refusal: the right title with another hash means another version,
    // and a different title or a file too short to hold it means another game.
    const bool same_title = bytes.size() >= 0x20 + name.size() &&
                            std::equal(name.begin(), name.end(), bytes.begin() + 0x20,
                                       [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
    return same_title ? RomResult::WrongVersion : RomResult::WrongGame;
}

bool check_stored_rom(const GameEntry& entry) {
    const std::filesystem::path p = stored_rom_path(entry.game_id);
    // Hashed as stored, with no reordering, since select_rom writes the image already in
    // big-endian order.
    if (check_hash(read_file(p), entry.rom_hash)) return true;
    std::filesystem::remove(p);  // a missing file is no error; others throw
    return false;
}

bool load_stored_rom(const std::string& game_id) {
    std::optional<GameEntry> entry = find_game(game_id);
    if (!entry) return false;
    const std::filesystem::path p = stored_rom_path(game_id);
    std::vector<uint8_t> bytes = read_file(p);
    if (!check_hash(bytes, entry->rom_hash)) {
        std::filesystem::remove(p);
        return false;
    }
    // Reached only after the hash matched, so a failed load leaves the previous contents of rom in
    // place.
    set_rom_contents(std::move(bytes));
    return true;
}

void set_rom_contents(std::vector<uint8_t>&& bytes) { rom = std::move(bytes); }

// The span is valid until set_rom_contents replaces the image.
std::span<const uint8_t> get_rom() { return rom; }

void do_rom_read(uint8_t* rdram, uint64_t ram_addr, uint32_t phys_addr, uint64_t num_bytes) {
    // The subtraction wraps at 32 bits, so an address below the base becomes a large start beyond
    // the image and has nothing available.
    const uint64_t start = static_cast<uint32_t>(phys_addr - kCartPhysBase);
    const uint64_t avail = start < rom.size() ? rom.size() - start : 0;
    const uint64_t n = num_bytes < avail ? num_bytes : avail;
    // With nothing to copy, the pointer stays at the image's start instead of being moved past its
    // end.
    copy_to_game(rdram, ram_addr, rom.data() + (n ? start : 0), n);
    if (n < num_bytes) {
        warn_out_of_range("[pi] leitura da ROM fora da imagem: 0x%08X + %llu (imagem de %llu bytes)\n", phys_addr,
                          static_cast<unsigned long long>(num_bytes), static_cast<unsigned long long>(rom.size()));
        // The rest reads as zeros: for an image of 0x1000 bytes, 0x20 bytes from offset 0xFF0 give
        // 0x10 copied and 0x10 zeroed.
        for (uint64_t i = n; i < num_bytes; i++) store_u8(rdram, ram_addr + i, 0);
    }
}

void do_rom_pio(uint8_t* rdram, uint64_t ram_addr, uint32_t phys_addr) { do_rom_read(rdram, ram_addr, phys_addr, 4); }

void osCartRomInit_recomp(uint8_t* rdram, CpuContext* ctx) {
    // The console's PI handle: type at +4, domain at +9, baseAddress at +0xC.
    store_u8(rdram, kCartHandleAddr + 4, 0);
    store_u8(rdram, kCartHandleAddr + 9, 0);
    store_u32(rdram, kCartHandleAddr + 0xC, kCartUncachedBase);
    // Sign-extended because the CPU's 64-bit registers hold 32-bit addresses that way.
    ctx->r2 = sign_extend(kCartHandleAddr);
}

}  // namespace recomp
