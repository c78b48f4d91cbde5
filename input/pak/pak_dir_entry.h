#pragma once
// PakDirEntry: one 32-byte directory block per file (file number j is block dir_block + j).
#include <cstdint>

#include "input/pak/pak_id.h"

namespace zrv::pak {

namespace pak_dir {
constexpr uint32_t kGameCode = 0;     // u32, 0 in an empty entry
constexpr uint32_t kCompanyCode = 4;  // u16, 0 in an empty entry
constexpr uint32_t kStartLink = 6;    // u16, link of the file's first page
constexpr uint32_t kFlags = 8;        // u8
constexpr uint32_t kReserved = 9;     // u8, kept by clearing
constexpr uint32_t kDataSum = 10;     // u16, never computed
constexpr uint32_t kExtension = 12;   // 4 bytes
constexpr uint32_t kExtensionSize = 4;
constexpr uint32_t kName = 16;  // 16 bytes
constexpr uint32_t kNameSize = 16;
constexpr uint8_t kWritten = 0x02;  // flags: data written since allocation
}  // namespace pak_dir

inline uint32_t pak_dir_block(const PakFsContext& ctx, int32_t file) {
    return static_cast<uint32_t>(ctx.dir_block + file);
}
inline uint32_t pak_entry_game(const PakBlock& e) { return pak_get_u32(e.data() + pak_dir::kGameCode); }
inline uint16_t pak_entry_company(const PakBlock& e) { return pak_get_u16(e.data() + pak_dir::kCompanyCode); }
inline uint16_t pak_entry_start(const PakBlock& e) { return pak_get_u16(e.data() + pak_dir::kStartLink); }

}  // namespace zrv::pak
