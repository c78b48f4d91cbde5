#pragma once
// The game's CPU profiler: coloured, time-stamped marks on five tracks, recorded into one of two pages
// that change at every frame swap, and an overlay that draws the finished page.
#include "game/abi.h"

namespace zrv::game {

namespace profiler {
constexpr uint32_t kMarks = 0x800B4BD0;       // 2 pages x 5 tracks x 1,024 bytes
constexpr uint32_t kPageBytes = 5120;
constexpr uint32_t kTrackBytes = 1024;
constexpr uint32_t kCounts = 0x800B73D0;      // 2 x 5 u32: marks per page and track
constexpr uint32_t kPage = 0x8007FD30;        // u32: page being recorded
constexpr uint32_t kFrameStart = 0x8007FD3C;  // u32: count register at the last page change
constexpr uint32_t kScaleTicks = 0x800B73F8;  // u32: ticks over the overlay's full height
constexpr uint32_t kScaleHold = 0x8007FD40;   // u32: frames before the overlay scale may shrink
constexpr uint32_t kListUsage = 0x800B4BB0;   // 4 arrays of 2 u32 indexed by page
constexpr uint32_t kOverlayOn = 0x8007D790;   // u32: overlay switch
constexpr uint32_t kSwapMarkLabel = 0x8007EE88;  // label of the marks that wait for a frame's end
constexpr uint32_t kTracks = 5;
constexpr uint32_t kMaxCount = 126;

// prof_list_usage arrays (each + 4 x page).
constexpr uint32_t kMainListUsed = kListUsage + 0x00;
constexpr uint32_t kTransformListUsed = kListUsage + 0x08;
constexpr uint32_t kBlockAreaUsed = kListUsage + 0x10;
constexpr uint32_t kFramePoolUsed = kListUsage + 0x18;

constexpr uint32_t track_base(uint32_t page, uint32_t track) { return kMarks + page * kPageBytes + track * kTrackBytes; }
constexpr uint32_t count_word(uint32_t page, uint32_t track) { return kCounts + (page * kTracks + track) * 4; }
// Mark n: u32 ticks since the frame start, then u32 fill word.
constexpr uint32_t mark_ticks(uint32_t page, uint32_t track, uint32_t n) { return track_base(page, track) + 4 + n * 8; }
constexpr uint32_t mark_fill(uint32_t page, uint32_t track, uint32_t n) { return mark_ticks(page, track, n) + 4; }

// The display processor's fill word for a 16-bit framebuffer: RGBA5551 with alpha set, in both halves.
constexpr uint32_t fill_word(uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t c = ((r << 8) & 0xF800u) | ((g << 3) & 0x07C0u) | ((b >> 2) & 0x003Eu) | 1u;
    return (c << 16) | c;
}
}  // namespace profiler

void prof_mark(uint8_t* rdram, CpuContext* ctx);           // a0 track, a1 r, a2 g, a3 b (stack: label, unread)
void prof_current_color(uint8_t* rdram, CpuContext* ctx);  // a0 track; v0 fill word of its last mark
void prof_mark_word(uint8_t* rdram, CpuContext* ctx);      // a0 track, a1 fill word
void prof_frame_flip(uint8_t* rdram, CpuContext* ctx);
void prof_draw_bars(uint8_t* rdram, CpuContext* ctx);

// The profiler track the view passes mark their stages on.
constexpr uint32_t kPassProfilerTrack = 2;

// The game's profiler mark with a label word on the stack, as kernel code calls it.
void call_prof_mark(uint8_t* rdram, CpuContext* ctx, uint32_t track, uint32_t r, uint32_t g, uint32_t b, uint32_t label);

}  // namespace zrv::game
