#pragma once
// Operations on the pak's files (up to 16, each a chain of 256-byte pages named by company code,
// game code, 16-byte name and 4-byte extension). Each takes the context that initialisation filled
// and answers a PakResult. Callers hold pak_mutex.
#include <array>
#include <cstdint>

#include "input/pak/pak_id.h"

namespace zrv::pak {

using PakName = std::array<uint8_t, 16>;
using PakExtension = std::array<uint8_t, 4>;

struct PakFileDescription {
    uint32_t size = 0;  // pages x 256
    uint32_t game_code = 0;
    uint16_t company_code = 0;
    PakExtension extension{};
    PakName name{};
};

// Name and extension are compared only when given (null: any).
PakResult pak_find_file(PakFsContext& ctx, uint16_t company, uint32_t game, const PakName* name,
                        const PakExtension* extension, int32_t& file);
PakResult pak_file_info(PakFsContext& ctx, int32_t file, PakFileDescription& out);
PakResult pak_count_files(PakFsContext& ctx, int32_t& maximum, int32_t& used);
PakResult pak_free_bytes(PakFsContext& ctx, int32_t& bytes);
// `file` receives the last directory search's answer (-1 before the first search).
PakResult pak_allocate_file(PakFsContext& ctx, uint16_t company, uint32_t game, const PakName& name,
                            const PakExtension& extension, int32_t size, int32_t& file);
PakResult pak_delete_file(PakFsContext& ctx, uint16_t company, uint32_t game, const PakName& name,
                          const PakExtension& extension);
// write: 0 reads into `buffer`, 1 writes from it; offset and size are multiples of 32.
PakResult pak_read_write_file(PakFsContext& ctx, int32_t file, uint8_t write, int32_t offset, int32_t size,
                              uint8_t* buffer);

}  // namespace zrv::pak
