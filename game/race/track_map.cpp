// The course map: the loaded centre line rasterised into a 128 x 128 bit grid, turned into 4-bit
// texels through the game's table, outlined, crossed by the layout's first marker line and stored
// with the odd rows interleaved as the texture loader expects them.
#include "game/race/track_map.h"

#include <cmath>

#include "game/console_arith.h"
#include "game/kernel/geometry/path_records.h"
#include "game/kernel/math_types.h"
#include "game/race/race_progress.h"
#include "game/career/race_setup.h"
#include "game/race/track_data.h"
#include "game/race/track_state.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u8;

namespace {

constexpr int32_t kFineCells = 128;
constexpr int32_t kTexels = 64;
constexpr int32_t kMapRowBytes = 32;
// The lines are walked in steps of one unit along a float: from 2^24 on a step no longer moves it, so
// a longer (or infinite, or NaN) segment from damaged data is cut there.
constexpr float kLongestStep = 16777216.0f;

recomp::CappedWarning warn_long_segment_line(4);
void warn_long_segment(float len) {
    warn_long_segment_line("[pista] mapa do percurso: segmento de comprimento %g cortado em %g\n", static_cast<double>(len),
                           static_cast<double>(kLongestStep));
}

struct TrackMapTransform {
    Vec2 offset, scale;
    int32_t fine_x(float x) const { return trunc_to_s32((x + offset.x) * scale.x + 64.0f); }
    int32_t fine_y(float y) const { return trunc_to_s32((y + offset.y) * scale.y + 64.0f); }
};

// The texture while it is built and read back: fine cells as bits, then texels as nibbles.
class TrackMapTexture {
public:
    TrackMapTexture(uint8_t* rdram, uint32_t bytes) : rdram_(rdram), bytes_(bytes) {}

    void set_fine_cell(int32_t x, int32_t y) {
        if (x < 0 || x >= kFineCells || y < 0 || y >= kFineCells) return;
        const int32_t bit = 3 - ((x & 1) + 2 * (y & 1));
        const uint32_t at = texel_byte(x >> 1, y >> 1);
        store_u8(rdram_, at, static_cast<uint8_t>(load_u8(rdram_, at) | (1u << (bit + (((x >> 1) & 1) ? 0 : 4)))));
    }
    uint8_t texel(int32_t x, int32_t y) const {
        const uint8_t b = load_u8(rdram_, texel_byte(x, y));
        return (x & 1) ? (b & 0x0F) : (b >> 4);
    }
    void set_texel(int32_t x, int32_t y, uint8_t value) {
        const uint32_t at = texel_byte(x, y);
        const uint8_t b = load_u8(rdram_, at);
        store_u8(rdram_, at, (x & 1) ? static_cast<uint8_t>((b & 0xF0) | value) : static_cast<uint8_t>((b & 0x0F) | (value << 4)));
    }

private:
    uint32_t texel_byte(int32_t x, int32_t y) const { return bytes_ + static_cast<uint32_t>(y * kMapRowBytes + x / 2); }
    uint8_t* rdram_;
    uint32_t bytes_;
};

// Calls `fn`(section) for each section of the ring from the head.
template <class Fn>
void for_each_track_section(const uint8_t* rdram, uint32_t head, Fn fn) {
    if (head == 0) return;
    uint32_t section = head;
    do {
        fn(section);
        section = path_node_next(rdram, section);
    } while (section != head);
}

Vec2 section_point(const uint8_t* rdram, uint32_t section, int32_t i) { return load_vec2(rdram, path_node_point(section, i)); }

// A unit direction from a to b and the distance, the direction left as it is for a distance of 0.
float map_direction(const Vec2& a, const Vec2& b, Vec2& dir) {
    dir = {b.x - a.x, b.y - a.y};
    const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    if (len != 0.0f) dir = {dir.x / len, dir.y / len};
    return len;
}

TrackMapTransform fit_course(const uint8_t* rdram, uint32_t head, float span) {
    bool first = true;
    Vec2 lo{}, hi{};
    for_each_track_section(rdram, head, [&](uint32_t section) {
        for (int32_t i = 0; i < path_node_n(rdram, section); i++) {
            const Vec2 p = section_point(rdram, section, i);
            if (first) lo = hi = p;
            first = false;
            if (p.x < lo.x) lo.x = p.x;
            if (p.y < lo.y) lo.y = p.y;
            if (p.x > hi.x) hi.x = p.x;
            if (p.y > hi.y) hi.y = p.y;
        }
    });
    TrackMapTransform m;
    m.offset = {-((hi.x - lo.x) * 0.5f + lo.x), -((hi.y - lo.y) * 0.5f + lo.y)};
    const float ex = hi.x - lo.x, ey = hi.y - lo.y;
    const float scale = ex <= ey ? span / ey : span / ex;
    m.scale = {scale, scale};
    if (load_s32(rdram, race_setup::kCurrent + race_setup::kTrackOption) != 0) m.scale.x = -m.scale.x;
    return m;
}

void draw_course(const uint8_t* rdram, uint32_t head, const TrackMapTransform& m, TrackMapTexture& tex) {
    for_each_track_section(rdram, head, [&](uint32_t section) {
        for (int32_t i = 0; i < path_node_n(rdram, section); i++) {
            const Vec2 p = section_point(rdram, section, i);
            Vec2 dir;
            const float len = map_direction(p, section_point(rdram, section, i + 1), dir);
            if (!(len <= kLongestStep)) warn_long_segment(len);
            for (float t = 0.0f; t < len && t < kLongestStep; t += 1.0f) {
                const int32_t x = m.fine_x(p.x + dir.x * t), y = m.fine_y(p.y + dir.y * t);
                for (int32_t dy = -1; dy <= 1; dy++) {
                    for (int32_t dx = -1; dx <= 1; dx++) tex.set_fine_cell(x + dx, y + dy);
                }
            }
        }
    });
}

void apply_texel_table(uint8_t* rdram, uint32_t bytes) {
    for (uint32_t i = 0; i < track_state::kMapTextureBytes; i++) {
        const uint8_t b = load_u8(rdram, bytes + i);
        const uint8_t high = load_u8(rdram, track_map::kTexelTable + (b >> 4));
        const uint8_t low = load_u8(rdram, track_map::kTexelTable + (b & 15));
        store_u8(rdram, bytes + i, static_cast<uint8_t>((high << 4) | low));
    }
}

// Bit 0 on every texel that touches the course: itself or a side neighbour of 2 or more, or a corner
// neighbour of 10 or more.
void outline_course(TrackMapTexture& tex) {
    for (int32_t y = 0; y < kTexels; y++) {
        for (int32_t x = 0; x < kTexels; x++) {
            bool touches = false;
            for (int32_t dy = -1; dy <= 1 && !touches; dy++) {
                for (int32_t dx = -1; dx <= 1 && !touches; dx++) {
                    if (x + dx < 0 || x + dx >= kTexels || y + dy < 0 || y + dy >= kTexels) continue;
                    touches = tex.texel(x + dx, y + dy) >= (dx != 0 && dy != 0 ? 10 : 2);
                }
            }
            if (touches) tex.set_texel(x, y, static_cast<uint8_t>(tex.texel(x, y) | 1));
        }
    }
}

void draw_marker_line(const uint8_t* rdram, uint32_t marker, const TrackMapTransform& m, TrackMapTexture& tex) {
    const Vec2 a = load_vec2(rdram, marker + track_marker::kP0);
    Vec2 dir;
    const float len = map_direction(a, load_vec2(rdram, marker + track_marker::kP1), dir);
    if (!(len + 2.0f < kLongestStep)) warn_long_segment(len);
    for (float t = -2.0f;; t += 1.0f) {
        const int32_t x = m.fine_x(a.x + dir.x * t) >> 1, y = m.fine_y(a.y + dir.y * t) >> 1;
        if (x >= 0 && x < kTexels && y >= 0 && y < kTexels) tex.set_texel(x, y, 1);
        if (!(t <= len + 2.0f) || t >= kLongestStep) break;
    }
}

// The odd rows with their words exchanged in pairs.
void interleave_odd_rows(uint8_t* rdram, uint32_t bytes) {
    for (uint32_t y = 1; y < kTexels; y += 2) {
        for (uint32_t w = 0; w < 8; w += 2) {
            const uint32_t a = bytes + y * kMapRowBytes + 4 * w;
            const uint32_t first = load_u32(rdram, a);
            recomp::store_u32(rdram, a, load_u32(rdram, a + 4));
            recomp::store_u32(rdram, a + 4, first);
        }
    }
}

}  // namespace

void track_map_build(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t state = arg_word(rdram, ctx, 0);
    const uint32_t data = load_u32(rdram, state + track_state::kData);
    const uint32_t head = load_u32(rdram, data + track_data::kSectionHead);
    const uint32_t bytes = state + track_state::kMapTexture;
    for (uint32_t i = 0; i < track_state::kMapTextureBytes; i += 4) recomp::store_u32(rdram, bytes + i, 0);

    const int32_t size = load_s32(rdram, race_setup::kCurrent + race_setup::kGameMode) == track_map::kSmallMapGameMode ? 48 : 64;
    const TrackMapTransform m = fit_course(rdram, head, static_cast<float>(2 * size - 6));
    store_vec2(rdram, state + track_state::kMapOffset, m.offset);
    store_vec2(rdram, state + track_state::kMapScale, m.scale);

    TrackMapTexture tex(rdram, bytes);
    draw_course(rdram, head, m, tex);
    apply_texel_table(rdram, bytes);
    outline_course(tex);
    draw_marker_line(rdram, load_u32(rdram, data + progress_data::kFirstMarker), m, tex);
    interleave_odd_rows(rdram, bytes);
}

}  // namespace zrv::game
