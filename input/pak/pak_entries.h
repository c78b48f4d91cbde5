#pragma once
// The console library's Controller Pak functions as the translated game calls them: each reads its
// arguments from the context (a0..a3, then the words at sp + 16, + 20, + 24), serves the call from the
// pak image under pak_mutex, writes its outputs into game memory, saves the image when it changed
// and leaves its PakResult in v0. With ZRV_PAKLOG set each call prints a "[pak ...]" line.
#include <cstdint>

#include "common/cpu_context.h"

namespace zrv::pak {

// a0 queue, a1 record, a2 channel (only 0 has a pak).
void osPfsInitPak(uint8_t* rdram, recomp::CpuContext* ctx);
// a0 record.
void osPfsRepairId(uint8_t* rdram, recomp::CpuContext* ctx);
// a0 record, a1 file, a2 PakFileInfo address.
void osPfsFileState(uint8_t* rdram, recomp::CpuContext* ctx);
// a0 record, a1 company, a2 game, a3 name, sp+16 extension, sp+20 file-number address.
void osPfsFindFile(uint8_t* rdram, recomp::CpuContext* ctx);
// a0 record, a1 company, a2 game, a3 name, sp+16 extension, sp+20 size, sp+24 file-number address.
void osPfsAllocateFile(uint8_t* rdram, recomp::CpuContext* ctx);
// a0 record, a1 company, a2 game, a3 name, sp+16 extension.
void osPfsDeleteFile(uint8_t* rdram, recomp::CpuContext* ctx);
// a0 record, a1 file, a2 flag (low byte: 0 read, 1 write), a3 offset, sp+16 size, sp+20 buffer.
void osPfsReadWriteFile(uint8_t* rdram, recomp::CpuContext* ctx);
// a0 record, a1 free-bytes address.
void osPfsFreeBlocks(uint8_t* rdram, recomp::CpuContext* ctx);
// a0 record, a1 maximum address, a2 used address.
void osPfsNumFiles(uint8_t* rdram, recomp::CpuContext* ctx);

}  // namespace zrv::pak
