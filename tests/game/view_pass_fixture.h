#pragma once
// Game memory for the view passes: the views of a one-player layout (view 0 with its inset view 1),
// both lists open in buffers of their own with their allocators, video mode 1 in use, a render
// preset, a track record with a fog region of 2,048 x 2,048 world units mapped onto grid
// coordinates 0 to 32 (one grid unit per 64 world units) and no track segments, the followed car 0,
// and the profiler's marks on track 2. The followed car has an empty spec, and the frame's sound
// sources are open, as the race frame opens them before any view is drawn (a drawn car is heard).
#include <vector>

#include "game/kernel/frame_allocators.h"
#include "game/kernel/frame_clock.h"
#include "game/kernel/profiler.h"
#include "game/render/display_list_words.h"
#include "game/render/player_camera.h"
#include "game/race/car_record.h"
#include "game/render/view_passes.h"
#include "game/sound/sound_services.h"
#include "tests/game/view_fixture.h"

namespace zrv::test {

struct PassMemory : ViewMemory {
    static constexpr uint32_t kTransformList = 0x80400000u, kPoolTop = 0x80480000u;
    static constexpr uint32_t kMainList = 0x80200000u, kBlockTop = 0x80280000u;
    static constexpr uint32_t kTrack = 0x80600000u, kGrid = 0x80610000u, kPreset = 0x80620000u;
    static constexpr uint32_t kCarSpec = 0x80630000u;
    static constexpr uint32_t kSdkFovFactor = 0x800A1990u;  // f64 degrees to radians of mtx_perspective_f
    static constexpr float kDegreesPerRadian = 57.29578f;
    static constexpr float kWorldPerGrid = 64.0f;

    PassMemory() {
        using namespace game;
        namespace dlw = display_list_words;
        uint8_t* m = rdram();
        const uint32_t mode1 = video_mode_words::record_address(1);
        set_f32(mode1 + video_mode_words::kPixelRatio, 1.0f);
        set_word(video_mode_words::kVideoModeCurrent, mode1);
        recomp::store_f64(m, kSdkFovFactor, kPi / 180.0);
        set_f32(view_pass::kFovDegreesPerRadian, kDegreesPerRadian);
        set_f32(view_pass::kPanoramaUnits, 81.48733f);
        set_word(dlw::kTransformListHead, kTransformList);
        set_word(frame_pool::kFramePoolTop, kPoolTop);
        set_word(dlw::kMainListHead, kMainList);
        set_word(frame_pool::kDlBlockTop, kBlockTop);
        set_word(render_preset::kSelected + 4, kPreset);
        set_word(view_pass::kFogSwitch, 1);
        set_word(camera_track::kTrackState, kTrack);
        set_word(kCarCount, 1);
        set_word(kCar + car_record::kSpec, kCarSpec);
        call(sound_sources_begin);
        set_word(views::kViewCount, 2);
        for (uint32_t k = 0; k < 2; k++) {
            const uint32_t v = view_at(k);
            set_word(v + view::kEnabled, 1);
            set_word(v + view::kActiveCamera, v + view::kDirectCamera);
            set_word(v + view::kFollowedCar, kCar);
        }
        // The track's segment table names no segment: the segment pass ends at once.
        set_word(kTrack + 0x34, kTrack + 0x1000);
        call(view_set_flip, {view_at(1), 1});
        set_word(view_at(1) + view::kInsetFlag, 1);
        set_f32(view_at(1) + view::kDepthScale, 128.0f);
        // Region corners counter-clockwise, and the grid coordinates at each.
        const float corners[4][2] = {{0, 0}, {2048, 0}, {2048, 2048}, {0, 2048}};
        for (uint32_t k = 0; k < 4; k++) {
            store_vec3(m, kTrack + 0x30C + 12 * k, {corners[k][0], corners[k][1], 0.0f});
            store_vec3(m, kTrack + 0x33C + 12 * k, {corners[k][0] / kWorldPerGrid, corners[k][1] / kWorldPerGrid, 0.0f});
        }
        set_word(kTrack + 0x36C, kGrid);
        set_grid_size(16, 16);
        for (uint32_t k = 0; k < 3; k++) recomp::store_u8(m, kTrack + 0x378 + k, static_cast<uint8_t>(0xA0 + k));
    }

    uint32_t camera_of(uint32_t v) { return v + game::view::kDirectCamera; }
    void set_grid_size(int32_t columns, int32_t rows) {
        set_word(kTrack + 0x370, static_cast<uint32_t>(columns));
        set_word(kTrack + 0x374, static_cast<uint32_t>(rows));
    }
    void set_preset_flags(uint32_t flags) { set_word(kPreset + game::view_pass::kPresetFlags, flags); }
    // The camera's rows: forward, side = up x forward, up = +z; and its position.
    void place_camera(uint32_t cam, game::Vec3 position, game::Vec3 forward) {
        const game::Vec3 side = {-forward.y, forward.x, 0.0f};
        game::store_vec3(rdram(), cam + game::camera::kForward, forward);
        game::store_vec3(rdram(), cam + game::camera::kSide, side);
        game::store_vec3(rdram(), cam + game::camera::kUp, {0.0f, 0.0f, 1.0f});
        game::store_vec3(rdram(), cam + game::camera::kPosition, position);
    }

    std::vector<uint32_t> words(uint32_t at, uint32_t n) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < n; i++) out.push_back(word(at + 4 * i));
        return out;
    }
    // The fill words of the marks on profiler track 2 since `from`.
    uint32_t marks() { return word(game::profiler::count_word(0, 2)); }
    std::vector<uint32_t> marks_since(uint32_t from) {
        std::vector<uint32_t> out;
        for (uint32_t n = from; n < marks(); n++) out.push_back(word(game::profiler::mark_fill(0, 2, n)));
        return out;
    }
    static uint32_t colour(uint32_t r, uint32_t g, uint32_t b) { return game::profiler::fill_word(r, g, b); }
};

}  // namespace zrv::test
