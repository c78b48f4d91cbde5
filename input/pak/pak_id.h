#pragma once
// The pak's ID area: the ID block in block 1 with its copies in blocks 3, 4 and 6, its checksums,
// restore from the copies, repair (with the bank probe on block 0), the geometry it fixes, and the
// formatter of a fresh image. Every function here runs with pak_mutex held.
#include <cstdint>
#include <utility>

#include "input/pak/pak_image.h"

namespace zrv::pak {

// The working record of one pak file system; the game keeps the same fields in its own record.
struct PakFsContext {
    uint32_t status = 0;  // kPakReady, kPakRepaired
    int32_t channel = 0;
    PakBlock id{};     // the ID block accepted at initialisation or repair
    PakBlock label{};  // block 7
    int32_t version = 0;
    int32_t dir_blocks = 0;
    int32_t table_block = 0;
    int32_t backup_table_block = 0;
    int32_t dir_block = 0;
    int32_t first_data_page = 0;
    uint8_t bank_count = 0;
    uint8_t current_bank = 0;  // bank of the page last reached by a data transfer
};

constexpr uint32_t kPakReady = 0x01;
constexpr uint32_t kPakRepaired = 0x02;  // the consistency check cleared directory entries

// Blocks of the ID area.
constexpr uint32_t kPakProbeBlock = 0;
constexpr uint32_t kPakIdBlock = 1;
constexpr uint32_t kPakIdCopies[3] = {3, 4, 6};
constexpr uint32_t kPakLabelBlock = 7;
constexpr int32_t kPakDirBlocks = 16;

// PakIdBlock: offsets inside the 32-byte ID block (numbers big-endian).
namespace pak_id {
constexpr uint32_t kRepairMarker = 0;  // u32, 0xFFFFFFFF in a block written by a repair
constexpr uint32_t kRepairStamp = 4;   // u32, repair_serial at the repair
constexpr uint32_t kIdentity = 8;      // 16 bytes, carried over by a repair
constexpr uint32_t kIdentitySize = 16;
constexpr uint32_t kDeviceFlags = 24;  // u16, bit 0: a bank answered the probe
constexpr uint32_t kBankCount = 26;    // u8
constexpr uint32_t kVersion = 27;      // u8
constexpr uint32_t kChecksum = 28;     // u16
constexpr uint32_t kInvertedChecksum = 30;  // u16
}  // namespace pak_id

// Big-endian numbers inside the image.
inline uint16_t pak_get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline void pak_put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline uint32_t pak_get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void pak_put_u32(uint8_t* p, uint32_t v) {
    pak_put_u16(p, static_cast<uint16_t>(v >> 16));
    pak_put_u16(p + 2, static_cast<uint16_t>(v));
}

// (checksum, inverted checksum) over the 14 big-endian words at bytes 0..27.
std::pair<uint16_t, uint16_t> pak_id_checksum(const PakBlock& id);
// Both checksums match the stored ones.
bool pak_id_checksum_ok(const PakBlock& id);
// An ID the system accepts: checksums match and it declares exactly one bank. The image holds one
// bank's worth of blocks; any other count would alias bank 0's reserved pages or run past page 127.
bool pak_id_usable(const PakBlock& id);

// Shared first steps of the operations.
PakResult pak_bank_reset(PakFsContext& ctx);  // current_bank back to 0
// NEW_PACK when block 1 is not the context's ID, or the context's geometry is not the one that ID fixes.
PakResult pak_id_check(const PakFsContext& ctx);

PakResult pak_restore_id(PakFsContext& ctx, PakBlock& buffer);
PakResult pak_repair_id(PakFsContext& ctx, const PakBlock& damaged, PakBlock& repaired);
PakResult pak_read_id(PakFsContext& ctx);
// Fills id, version, bank count, geometry and label from an accepted ID block.
PakResult pak_fill_context(PakFsContext& ctx, const PakBlock& id);
// An accepted ID whose device bit is clear is repaired; DEVICE when the bit stays clear.
PakResult pak_ensure_device_bit(PakFsContext& ctx, PakBlock& id);
// The core of osPfsInitPak: accepts the ID (restoring it from a copy, never creating one), fills the
// context and runs the consistency check.
PakResult pak_init_fs(PakFsContext& ctx, int32_t channel);
// Lays out a fresh file system on a zeroed image.
PakResult pak_format(PakFsContext& ctx, int32_t channel);

}  // namespace zrv::pak
