// Instruction words are MIPS III encodings. A marker is an xori: its bits 15-12 count the placeholders
// (words whose low 12 bits are 0xBFD, the marker itself included) that become "cache 0x0D" on its
// register at offsets 0, 16, 32 ...; then a move into that register within the next six words is
// removed and the stores of the next twelve words take the marker's register as base.
#include "game/render/cache_hint_patcher.h"

#include "game/module_lists.h"
#include "game/render/renderer_services.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

using recomp::load_u32;
using recomp::store_u32;

namespace {
constexpr uint32_t kReturn = 0x03E00008;  // jr ra: the routine's end
constexpr uint32_t kOpcodeMask = 0xFC000000, kXori = 0x38000000;
constexpr uint32_t kBaseField = 0x03E00000;      // rs / base, bits 25-21
constexpr uint32_t kCreateDirtyHint = 0xBC0D0000;  // cache, operation 0x0D, offset 0
constexpr uint32_t kPlaceholderMask = 0xFFF, kPlaceholder = 0xBFD;
constexpr uint32_t kMoveMask = 0xFC1FF8FF, kOr = 0x25;  // or rd, rs, zero
constexpr uint32_t kMoveWindow = 6, kStoreWindow = 12;
constexpr uint32_t kStoreBits = 0xA0000000;  // bits 31 and 29: stores and cache

// The routines whose block-writing loops carry markers, in the order they are patched.
constexpr uint32_t kFaceBlocksLoop = 0x80025410;
constexpr uint32_t kSortedMeshLoop = 0x8002703C;
constexpr uint32_t kClipEmitLoop = 0x80026208;

recomp::CappedWarning warn_patch(1);

// Where a walk stops when the routine's words lack their return or placeholders (an image whose code
// is not the game's): the end of the code section for a routine in it, else the end of the console's
// memory.
uint32_t walk_end(uint32_t start) {
    if (start >= kCodeRamAddr && start < kCodeRamAddr + kCodeSize) return kCodeRamAddr + kCodeSize;
    if (start >= recomp::kGameMemoryBase) return recomp::kGameMemoryBase + recomp::kConsoleMemorySize;
    return start;
}

bool fits(uint32_t at, uint32_t end) { return at < end && end - at >= 4; }

}  // namespace

void patch_cache_hints(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t start = arg_word(rdram, ctx, 0);
    const uint32_t end = walk_end(start);
    uint32_t at = start;
    for (;;) {
        if (!fits(at, end)) {
            warn_patch("[desenho] rotina 0x%08X sem jr ra ate 0x%08X; marcadores nao aplicados alem dali\n", start, end);
            return;
        }
        const uint32_t w = load_u32(rdram, at);
        if (w == kReturn) return;
        if ((w & kOpcodeMask) != kXori) {
            at += 4;
            continue;
        }
        const uint32_t n = (w >> 12) & 0xF;
        const uint32_t base = w & kBaseField;
        const uint32_t hint = kCreateDirtyHint | base;
        uint32_t p = at;
        for (uint32_t replaced = 0; replaced < n; p += 4) {
            if (!fits(p, end)) {
                warn_patch("[desenho] marcador em 0x%08X sem suas %u palavras de reserva ate 0x%08X\n", at, n, end);
                return;
            }
            if ((load_u32(rdram, p) & kPlaceholderMask) == kPlaceholder) store_u32(rdram, p, hint | (replaced++ << 4));
        }
        const uint32_t move = (base >> 10) | kOr;
        uint32_t found = 0;
        for (uint32_t i = 0; i < kMoveWindow && found == 0 && fits(p + 4 * i, end); i++) {
            if ((load_u32(rdram, p + 4 * i) & kMoveMask) == move) found = p + 4 * i;
        }
        if (found == 0) {
            at = p + 4 * kMoveWindow;
            continue;
        }
        store_u32(rdram, found, 0);
        for (uint32_t i = 0; i < kStoreWindow && fits(p + 4 * i, end); i++) {
            const uint32_t s = load_u32(rdram, p + 4 * i);
            if ((s & kStoreBits) == kStoreBits) store_u32(rdram, p + 4 * i, (s & ~kBaseField) | base);
        }
        at = p + 4 * kStoreWindow;
    }
}

void code_patch_renderers(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t routine : {kFaceBlocksLoop, kSortedMeshLoop, kClipEmitLoop}) {
        set_arg(rdram, ctx, 0, routine);
        patch_cache_hints(rdram, ctx);
    }
}

namespace {
const GameFunction kCacheHintPatcherFunctions[] = {
    {0x80037F20, patch_cache_hints},
    {0x800380A4, code_patch_renderers},
};
}  // namespace

FunctionList cache_hint_patcher_functions() { return kCacheHintPatcherFunctions; }

}  // namespace zrv::game
