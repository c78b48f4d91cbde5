#pragma once
// PakFileSystem: the game's 104-byte record of one port's pak file system (four of them at
// pak_file_systems, 0x800AAC98). The pak functions copy it into a PakFsContext and back.
#include <cstdint>

#include "input/pak/pak_id.h"

namespace zrv::pak {

namespace pak_record {
constexpr uint32_t kSize = 104;
constexpr uint32_t kStatus = 0x00;  // u32
constexpr uint32_t kQueue = 0x04;   // u32, stored, never used here
constexpr uint32_t kChannel = 0x08;  // u32
constexpr uint32_t kId = 0x0C;       // 32 bytes
constexpr uint32_t kLabel = 0x2C;    // 32 bytes
constexpr uint32_t kVersion = 0x4C;
constexpr uint32_t kDirBlocks = 0x50;
constexpr uint32_t kTableBlock = 0x54;
constexpr uint32_t kBackupTableBlock = 0x58;
constexpr uint32_t kDirBlock = 0x5C;
constexpr uint32_t kFirstDataPage = 0x60;
constexpr uint32_t kBankCount = 0x64;    // u8
constexpr uint32_t kCurrentBank = 0x65;  // u8
}  // namespace pak_record

// PakFileInfo: the 30 bytes osPfsFileState fills.
namespace pak_file_info_record {
constexpr uint32_t kSize = 0x00;         // u32, pages x 256
constexpr uint32_t kGameCode = 0x04;     // u32
constexpr uint32_t kCompanyCode = 0x08;  // u16
constexpr uint32_t kExtension = 0x0A;    // 4 bytes
constexpr uint32_t kName = 0x0E;         // 16 bytes
}  // namespace pak_file_info_record

// Every field but the queue.
PakFsContext pak_context_from_record(const uint8_t* rdram, uint32_t record);
// status, channel and current_bank: what every pak function writes back.
void pak_store_state(uint8_t* rdram, uint32_t record, const PakFsContext& ctx);
// id, label, version, geometry and bank count.
void pak_store_geometry(uint8_t* rdram, uint32_t record, const PakFsContext& ctx);

}  // namespace zrv::pak
