#include "game/kernel/inflate_arena.h"

#include <vector>

#include "game/kernel/fault_report.h"
#include "game/kernel/video_mode_words.h"
#include "kit/threads/per_thread.h"
#include "n64os/src/replacements/event_replacements.h"

namespace zrv::game {

using namespace inflate_arena;
using recomp::load_u32;
using recomp::store_u32;

namespace {

// What the allocator needs to reach game memory and report; set by each set-up on its thread.
struct ArenaAccess {
    uint8_t* rdram;
    CpuContext* ctx;
};
// A thread's buffers for whole streams it inflates, kept from call to call.
struct InflateBuffers {
    std::vector<uint8_t> in, out;
};

// Bytes of [addr, addr + n) that lie in usable game memory.
uint32_t within_memory(uint32_t addr, uint32_t n) {
    const uint64_t offset = recomp::mem_offset(addr);
    if (offset >= recomp::kGameMemoryCommit) return 0;
    const uint64_t room = recomp::kGameMemoryCommit - offset;
    return n < room ? n : static_cast<uint32_t>(room);
}

// The game's allocator: 8-byte aligned blocks from the next free byte on; nothing is ever freed.
// A block past the limit is reported with the game's fatal error and refused, so that zlib fails the
// set-up instead of writing past the arena.
voidpf arena_alloc(voidpf opaque, uInt items, uInt size) {
    const ArenaAccess& a = *static_cast<ArenaAccess*>(opaque);
    const uint32_t result = (load_u32(a.rdram, kNextFree) + 7) & ~7u;
    const uint64_t bytes = (static_cast<uint64_t>(items) * size + 7) & ~7ull;
    const uint64_t next = static_cast<uint64_t>(load_u32(a.rdram, kNextFree)) + bytes;
    store_u32(a.rdram, kNextFree, static_cast<uint32_t>(next));
    if (next > load_u32(a.rdram, kLimit)) {
        set_arg(a.rdram, a.ctx, 0, kArenaFullText);
        fatal_error(a.rdram, a.ctx);
        return Z_NULL;
    }
    if (within_memory(result, static_cast<uint32_t>(bytes)) != bytes) return Z_NULL;
    return a.rdram + recomp::mem_offset(result);
}

void arena_free(voidpf, voidpf) {}

}  // namespace

int inflate_init_arena(uint8_t* rdram, CpuContext* ctx, z_stream* stream, int window_bits, const char* version,
                       int stream_size) {
    if (version == nullptr || version[0] != static_cast<char>(recomp::load_u8(rdram, kZlibVersionText)) ||
        stream_size != static_cast<int>(sizeof(z_stream))) {
        return Z_VERSION_ERROR;
    }
    if (stream == nullptr) return Z_STREAM_ERROR;
    stream->msg = Z_NULL;
    if (stream->zalloc == Z_NULL) {
        if (load_u32(rdram, kArenaStart) != 0) {
            store_u32(rdram, kNextFree, load_u32(rdram, kArenaStart));
            store_u32(rdram, kLimit, load_u32(rdram, kArenaEnd));
        } else {
            set_arg(rdram, ctx, 0, 1);
            n64os::osViBlack_recomp(rdram, ctx);
            store_u32(rdram, video_mode_words::kBlankFrames, 2);
        }
        ArenaAccess& access = zrv::per_thread<ArenaAccess>();
        access = ArenaAccess{rdram, ctx};
        stream->zalloc = arena_alloc;
        stream->opaque = &access;
    }
    if (stream->zfree == Z_NULL) stream->zfree = arena_free;
    return inflateInit2_(stream, window_bits, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
}

uint32_t arena_uncompress(uint8_t* rdram, CpuContext* ctx, uint32_t dst, uint32_t capacity, uint32_t src,
                          uint32_t src_len) {
    InflateBuffers& buffers = zrv::per_thread<InflateBuffers>();
    std::vector<uint8_t>& in = buffers.in;
    std::vector<uint8_t>& out = buffers.out;
    src_len = within_memory(src, src_len);
    in.resize(src_len);
    out.resize(capacity);
    recomp::copy_from_game(rdram, src, in.data(), src_len);

    // zlib's uncompress, with the set-up above in place of its own.
    z_stream stream{};
    stream.next_in = in.data();
    stream.avail_in = src_len;
    stream.next_out = out.data();
    stream.avail_out = capacity;
    if (inflate_init_arena(rdram, ctx, &stream, MAX_WBITS, zlibVersion(), static_cast<int>(sizeof(z_stream))) != Z_OK) {
        return 0;
    }
    inflate(&stream, Z_FINISH);
    const uint32_t produced = static_cast<uint32_t>(stream.total_out);
    inflateEnd(&stream);
    recomp::copy_to_game(rdram, dst, out.data(), within_memory(dst, produced));
    return produced;
}

}  // namespace zrv::game
