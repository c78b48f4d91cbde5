// Each view's camera mode picks one of its three cameras and how it is placed; its camera program
// may take the choice away from the player: fly-by shots, a scripted sequence of track cameras, or
// a director that follows the track cell of the car and cycles demo cameras elsewhere.
#include "game/render/player_camera.h"

#include <algorithm>

#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/input_records.h"
#include "game/kernel/math_types.h"
#include "game/module_lists.h"
#include "game/race/race_services.h"
#include "game/render/camera_math.h"
#include "game/render/camera_routines.h"
#include "game/render/renderer_services.h"
#include "game/render/view_layout.h"
#include "game/render/view_records.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

namespace cm = camera_math;
namespace cam = camera;
namespace cc = camera_car;
namespace cp = camera_programs;
namespace ct = camera_track;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_u32;

namespace {

// Half a turn in radians, given to the chase camera as a yaw or yaw offset to reverse its view.
constexpr float kPi = 3.14159265358979f;
recomp::CappedWarning warn_still_path(2);
// Offsets of the three cameras inside a view record. update_player_camera walks over all of them,
// so previous positions and panorama scroll stay current for cameras that are not in use.
constexpr uint32_t kCameraSubRecords[3] = {view::kChaseCamera, view::kDirectCamera, view::kTrackCamera};

uint32_t track_data(const uint8_t* rdram) { return load_u32(rdram, ct::kTrackState); }
uint32_t variant(const uint8_t* rdram) { return load_u32(rdram, ct::kVariant); }
float frame_seconds(const uint8_t* rdram) {
    return load_f32(rdram, input_block::kLiveFrameSeconds);
}
int32_t game_mode(const uint8_t* rdram) { return load_s32(rdram, cp::kGameMode); }
// A cell holds one 16-bit camera index per track variant, hence the step of 2: variant 3 reads the
// entry 6 bytes into the table.
uint32_t cell_camera_index(const uint8_t* rdram, uint32_t cell) {
    return load_u16(rdram, cell + ct::kCellCameraIndex + 2 * variant(rdram));
}
uint32_t active_camera(const uint8_t* rdram, uint32_t v) { return load_u32(rdram, v + view::kActiveCamera); }

// Modes other than 3 and 7 share the direct camera, mode 8 of the fly-by included.
uint32_t camera_of_mode(uint32_t v, int32_t mode) {
    if (mode == 3) return v + view::kChaseCamera;
    if (mode == 7) return v + view::kTrackCamera;
    return v + view::kDirectCamera;
}

// Goes through call_game because camera_set_mode takes its arguments from the game's calling
// convention, not as C++ parameters.
void set_mode(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t mode) {
    call_game(rdram, ctx, camera_set_mode, v, mode);
}

// ---- Programs ----

// The shot sequence runs once through the track's shots, skipping those not shot on this variant;
// each shot flies from its start towards its end for five seconds, fading in and out at its ends.
void fly_by(uint8_t* rdram, CpuContext* ctx, uint32_t v) {
    // Mode 8 is stored directly, not through set_mode. update_player_camera has no placement for
    // it, so the pose written here is the one that stays.
    store_u32(rdram, v + view::kCameraMode, 8);
    const uint32_t direct = v + view::kDirectCamera;
    store_u32(rdram, v + view::kActiveCamera, direct);
    float left = load_f32(rdram, cp::kShotTimeLeft);
    // The time left is 0 after reset_camera_shot_sequence and 0 or less once a shot has run out,
    // so this one test starts the first shot as well as each later one.
    if (left <= 0.0f) {
        store_u32(rdram, cp::kCurrentShot, 0);
        const uint32_t td = track_data(rdram);
        uint32_t shot;
        for (;;) {
            const int32_t i = load_s32(rdram, cp::kNextShot);
            // With no shot left, neither the index nor the time left changes, so later calls end
            // here again until the sequence is reset.
            if (i >= load_s32(rdram, td + ct::kShotCount)) {
                start_race_exit_fade(rdram, ctx);
                return;
            }
            shot = load_u32(rdram, td + ct::kShots) + static_cast<uint32_t>(i) * ct::kShotBytes;
            // The index moves on before the variant test, so a skipped shot is not looked at
            // again.
            store_u32(rdram, cp::kNextShot, static_cast<uint32_t>(i + 1));
            const uint32_t n = variant(rdram);
            const uint32_t mask = load_u16(rdram, shot + ct::kShotVariantMask);
            // A set bit leaves the shot out: mask 0x0005 skips it on variants 0 and 2. The test
            // for 32 comes first because shifting a 32-bit value by 32 or more is undefined in
            // C++.
            if (n >= 32 || ((mask >> n) & 1) == 0) break;
        }
        store_u32(rdram, cp::kCurrentShot, shot);
        const Vec3 forward = load_vec3(rdram, shot + ct::kShotDirection);
        // Side comes from the world's up axis and forward, then up is rebuilt from forward and
        // side. The three axes stay at right angles even when the shot looks up or down.
        const Vec3 side = cm::unit(cm::cross(load_vec3(rdram, camera_data::kAxisUp), forward));
        store_vec3(rdram, direct + cam::kForward, forward);
        store_vec3(rdram, direct + cam::kSide, side);
        store_vec3(rdram, direct + cam::kUp, cm::cross(forward, side));
        const Vec3 start = load_vec3(rdram, shot + ct::kShotStart);
        store_vec3(rdram, direct + cam::kPosition, start);
        // The factor 0.2 is one over the five seconds of a shot: ends 50 units apart give a speed
        // of 10 units per second.
        store_vec3(rdram, cp::kShotVelocity, cm::scale(cm::sub(load_vec3(rdram, shot + ct::kShotEnd), start), 0.2f));
        store_f32(rdram, cp::kShotTimeLeft, 5.0f);
        // A new shot opens at level 255; from the next call on, the level is worked out from the
        // time left.
        store_u32(rdram, cp::kRaceFadeState + 0, 255);
        store_u32(rdram, cp::kRaceFadeState + 4, 0);
        return;
    }
    const float dt = frame_seconds(rdram);
    const Vec3 pos = load_vec3(rdram, direct + cam::kPosition);
    store_vec3(rdram, direct + cam::kPosition, cm::add(pos, cm::scale(load_vec3(rdram, cp::kShotVelocity), dt)));
    left = left - dt;
    store_f32(rdram, cp::kShotTimeLeft, left);
    // While the race's own fade is running it owns the level, so the shot must not overwrite it.
    if (load_u32(rdram, cp::kRaceFadeActive) != 0) return;
    // The level is 0 in the middle of the shot. It differs only in the first and last 0.75
    // seconds: with 4.625 seconds left, the fade-in scale is multiplied by 0.375 and then by 255.
    int32_t level = 0;
    if (left > 4.25f) {
        level = trunc_to_s32((load_f32(rdram, cp::kFadeInScale) * (left - 4.25f)) * 255.0f);
    } else if (left < 0.75f) {
        level = trunc_to_s32((load_f32(rdram, cp::kFadeOutScale) * (0.75f - left)) * 255.0f);
    }
    store_u32(rdram, cp::kRaceFadeState + 0, static_cast<uint32_t>(level));
}

// Declared ahead because this function and choose_track_camera call each other.
void hold_or_cycle(uint8_t* rdram, CpuContext* ctx, uint32_t v, uint32_t snap);

// Takes track camera c for the view, unless it is the one in use.
void choose_track_camera(uint8_t* rdram, CpuContext* ctx, uint32_t v, uint32_t snap, uint32_t c) {
    const uint32_t td = track_data(rdram);
    const uint32_t cameras = load_u32(rdram, td + ct::kTrackCameras);
    uint32_t record;
    // Runs at most twice: the second pass is only for mode 17, which may swap c for the first
    // cell's camera, and once c equals that index the loop ends.
    for (;;) {
        record = load_u32(rdram, cameras + 4 * c);
        // Keeping the same camera must leave its path point and travel alone, or the movement
        // would start over at every update. The zeroed timer lets the demo cycle begin at once
        // when the car leaves the cells.
        if (record == load_u32(rdram, v + view::kTrackCameraRecord)) {
            store_u32(rdram, v + view::kDemoTimer, 0);
            return;
        }
        if (game_mode(rdram) != 17) break;
        const uint32_t first = cell_camera_index(rdram, load_u32(rdram, td + ct::kFirstCell));
        if (!(load_f32(rdram, kCarRecords + cc::kMode17Measure) < 10.0f && c != first)) break;
        c = first;
    }
    if (game_mode(rdram) == 17) {
        // place_track_camera reads this count and acts on the first and the fifteenth change.
        store_u32(rdram, cp::kMode17Changes, load_u32(rdram, cp::kMode17Changes) + 1);
    } else if (game_mode(rdram) == 4) {
        // The camera stays with whichever car of the pair leads.
        const uint32_t car = load_u32(rdram, v + view::kFollowedCar);
        // Cars are paired by index, 0 with 1 and 2 with 3, so flipping the lowest bit finds the
        // partner: car 2 gives car 3.
        const uint32_t other = kCarRecords + (((car - kCarRecords) / kCarRecordBytes) ^ 1) * kCarRecordBytes;
        // A lower race order is ahead. The strict comparison also ends the recursion below: after
        // switching from order 2 to order 1, the test 2 < 1 fails.
        if (load_s32(rdram, other + cc::kRaceOrder) < load_s32(rdram, car + cc::kRaceOrder)) {
            call_game(rdram, ctx, camera_follow_car, v, other);
            call_game(rdram, ctx, camera_request_reset, v + view::kChaseCamera);
            const uint32_t inset = load_u32(rdram, v + view::kLinkedInset);
            if (inset != 0) call_game(rdram, ctx, camera_follow_car, inset, other);
            // The new car may be in another cell, so the choice is made again from the start and
            // this call's record is dropped.
            hold_or_cycle(rdram, ctx, v, snap);
            return;
        }
    }
    store_u32(rdram, v + view::kTrackCameraRecord, record);
    // Bits 0x80, 0x100 and 0x200 are flags for place_track_camera and do not affect the choice of
    // mode. Type 0x3B89 is therefore handled as 0x3809.
    const uint32_t t = load_u32(rdram, record + ct::kRecordType) & ~0x380u;
    const uint32_t chase = v + view::kChaseCamera;
    switch (t) {
    case 1:
    case 2:
        set_mode(rdram, ctx, v, 3);
        // Types 1 and 2 both use the chase camera and differ only by half a turn of yaw.
        call_game(rdram, ctx, camera_set_yaw, chase, t == 2 ? kPi : 0.0f);
        break;
    case 3: set_mode(rdram, ctx, v, 4); break;
    case 4: set_mode(rdram, ctx, v, 0); break;
    case 5: set_mode(rdram, ctx, v, 5); break;
    case 6: set_mode(rdram, ctx, v, 6); break;
    case 0x3809:
    case 0x3849:
    case 0x3C09:
    case 0x5007:
    case 0xB80A:
    case 0xBC0A:
    case 0xD008: set_mode(rdram, ctx, v, 7); break;
    // A type not listed keeps the mode the view already has.
    default: break;
    }
    // A newly taken camera starts at the beginning of its path.
    store_u32(rdram, v + view::kTrackPoint, 0);
    store_f32(rdram, v + view::kTrackTravel, 0.0f);
    store_u32(rdram, v + view::kDemoTimer, 0);
}

void hold_or_cycle(uint8_t* rdram, CpuContext* ctx, uint32_t v, uint32_t snap) {
    // The hold ends when the counter goes negative, so a counter of 2 holds for three updates,
    // seeing 2, 1 and 0. Snap updates hold too but do not use it up.
    const int32_t hold = load_s32(rdram, v + view::kHoldCounter);
    if (hold >= 0) {
        if (snap == 0) store_u32(rdram, v + view::kHoldCounter, static_cast<uint32_t>(hold - 1));
        store_u32(rdram, v + view::kDemoTimer, 0);
        return;
    }
    const uint32_t cell = load_u32(rdram, load_u32(rdram, v + view::kFollowedCar) + cc::kCell);
    // A cell of 0 means the car is in no track cell, and the demo cameras below take over.
    if (cell != 0) {
        choose_track_camera(rdram, ctx, v, snap, cell_camera_index(rdram, cell));
        return;
    }
    // Forgetting the record makes the track camera start afresh when the car enters a cell again,
    // even if it is the same camera as before.
    store_u32(rdram, v + view::kTrackCameraRecord, 0);
    int32_t timer = load_s32(rdram, v + view::kDemoTimer);
    if (snap == 0) timer = timer - 1;
    store_u32(rdram, v + view::kDemoTimer, static_cast<uint32_t>(timer));
    // The mode changes only below 0. A timer left at 0 by the hold or by a track camera therefore
    // changes it on the first counted update.
    if (timer >= 0) return;
    uint32_t index = load_u32(rdram, v + view::kDemoIndex) + 1;
    if (index == cp::kDemoModeCount) index = 0;
    store_u32(rdram, v + view::kDemoIndex, index);
    store_u32(rdram, v + view::kDemoTimer, static_cast<uint32_t>(cp::kDemoCycleFrames));
    set_mode(rdram, ctx, v, load_s32(rdram, cp::kDemoModes + 4 * index));
    // Odd entries of the demo list reverse the chase camera. The yaw is set whatever the mode, so
    // no earlier value is carried over.
    call_game(rdram, ctx, camera_set_yaw, v + view::kChaseCamera, (index & 1) != 0 ? kPi : 0.0f);
}

// Programs 1, 2 and 3 take over the camera; other values leave the view's mode as it was set
// elsewhere. Programs 2 and 3 also refresh the in-car flag, since they may have changed the mode.
void run_program(uint8_t* rdram, CpuContext* ctx, uint32_t v, uint32_t snap) {
    const uint32_t program = load_u32(rdram, v + view::kCameraProgram);
    if (program == 1) {
        fly_by(rdram, ctx, v);
        return;
    }
    if (program == 3) {
        // No record yet means the sequence has not begun, so its cursor is put on the track's
        // first cell. place_track_camera moves it on when a path ends.
        if (load_u32(rdram, v + view::kTrackCameraRecord) == 0) {
            store_u32(rdram, cp::kCellCursor, load_u32(rdram, track_data(rdram) + ct::kFirstCell));
        }
        choose_track_camera(rdram, ctx, v, snap, cell_camera_index(rdram, load_u32(rdram, cp::kCellCursor)));
    } else if (program == 2) {
        hold_or_cycle(rdram, ctx, v, snap);
    } else {
        return;
    }
    const int32_t mode = load_s32(rdram, v + view::kCameraMode);
    // Modes 0 and 1 are the two in-car views.
    store_u32(rdram, v + view::kInCarFlag, mode == 0 || mode == 1 ? 1 : 0);
}

// ---- Placements ----

void copy_car_matrix(uint8_t* rdram, uint32_t camera, uint32_t car) {
    for (uint32_t a = 0; a < kMtx44Size; a += 4) store_u32(rdram, camera + a, load_u32(rdram, car + cc::kMatrix + a));
}
// The axis is read from the camera at the time of the call, so moves must come before turn_round;
// after it, the same forward amount would go backwards.
void move_along(uint8_t* rdram, uint32_t camera, uint32_t row, float amount) {
    const Vec3 p = load_vec3(rdram, camera + cam::kPosition);
    store_vec3(rdram, camera + cam::kPosition, cm::add(p, cm::scale(load_vec3(rdram, camera + row), amount)));
}
// Both axes are negated to make a half turn about up. Negating forward alone would mirror the
// picture.
void turn_round(uint8_t* rdram, uint32_t camera) {
    store_vec3(rdram, camera + cam::kForward, cm::neg(load_vec3(rdram, camera + cam::kForward)));
    store_vec3(rdram, camera + cam::kSide, cm::neg(load_vec3(rdram, camera + cam::kSide)));
}

// The placements of the modes that ride on the car.
void place_on_car(uint8_t* rdram, uint32_t v, int32_t mode) {
    const uint32_t car = load_u32(rdram, v + view::kFollowedCar);
    const uint32_t model = load_u32(rdram, car + cc::kModel);
    const uint32_t direct = v + view::kDirectCamera;
    // The car's pose is copied afresh at each update, so the moves below start from the car and do
    // not add up over time.
    copy_car_matrix(rdram, direct, car);
    switch (mode) {
    case 0:
    case 1:
        move_along(rdram, direct, cam::kForward, load_f32(rdram, model + cc::kModelEyeForward));
        move_along(rdram, direct, cam::kUp, load_f32(rdram, model + cc::kModelEyeHeight));
        if (load_u32(rdram, v + view::kLookBack) != 0) turn_round(rdram, direct);
        break;
    case 2:
        move_along(rdram, direct, cam::kForward, load_f32(rdram, model + cc::kModelEyeForward));
        // Uses the in-car eye point raised by two further amounts, and faces backwards whatever
        // the look-back setting.
        move_along(rdram, direct, cam::kUp,
                   (load_f32(rdram, cp::kRearEyeRaise) + load_f32(rdram, model + cc::kModelEyeHeight)) +
                       load_f32(rdram, cp::kRearEyeRaise2));
        turn_round(rdram, direct);
        break;
    case 4:
        move_along(rdram, direct, cam::kForward, load_f32(rdram, car + cc::kBodyB) * 0.75f);
        move_along(rdram, direct, cam::kUp, 0.6f);
        break;
    default:  // 5 and 6: beside the car
        move_along(rdram, direct, cam::kForward, load_f32(rdram, car + cc::kBodyA) * 1.5f);
        move_along(rdram, direct, cam::kSide, load_f32(rdram, mode == 5 ? cp::kMode5Side : cp::kMode6Side));
        move_along(rdram, direct, cam::kUp, 0.6f);
        break;
    }
    if (mode == 0) {
        const uint32_t inset = load_u32(rdram, v + view::kLinkedInset);
        // The inset's field of view is derived from this view's, so it follows any change to the
        // direct camera's base value.
        if (inset != 0) {
            store_f32(rdram, active_camera(rdram, inset) + cam::kFovBase,
                      load_f32(rdram, cp::kInsetFovScale) * load_f32(rdram, direct + cam::kFovBase));
        }
    }
}

// k may be one past the last polygon: place_track_camera reads entry k + 1, and the entry at the
// polygon count, as the end of the last stretch.
Vec3 polygon_point(const uint8_t* rdram, uint32_t cell, int32_t k) {
    return load_vec3(rdram, cell + ct::kCellPolygons + static_cast<uint32_t>(k) * ct::kCellPolygonBytes);
}
float polygon_length(const uint8_t* rdram, uint32_t cell, int32_t k) {
    return load_f32(rdram, cell + ct::kCellPolygons + static_cast<uint32_t>(k) * ct::kCellPolygonBytes +
                               ct::kCellPolygonLength);
}
// The length stored at point j is that of the stretch from j to j + 1.
float point_length(const uint8_t* rdram, uint32_t path, int32_t j) {
    return load_f32(rdram, ct::path_point(path, static_cast<uint32_t>(j)) + ct::kPointLength);
}

// Position of the pose on the path at point i + fraction t, among points [first, end).
Vec3 pose_position(uint8_t* rdram, CpuContext* ctx, uint32_t pose, uint32_t path, int32_t i, float t, int32_t first,
                   int32_t end) {
    // call_game passes the first four arguments, and these two go in separately beforehand. The
    // caller's stack frame must have room for six, which place_track_camera reserves.
    set_arg(rdram, ctx, 4, static_cast<uint32_t>(first));
    set_arg(rdram, ctx, 5, static_cast<uint32_t>(end));
    call_game(rdram, ctx, polyline_pose_at, pose, path, i, t);
    return load_vec3(rdram, pose + mtx_elem(3, 0));
}

// Mode 7: the track camera follows its record's path, timed or by the car's progress through its
// cell, and looks at the car or along the path as the record's flags say.
void place_track_camera(uint8_t* rdram, CpuContext* ctx, uint32_t v, uint32_t snap) {
    // Frame layout: room for six outgoing arguments, then the pose matrix, then a vector. They
    // live in game memory because the called functions take game addresses, not C++ pointers.
    constexpr uint32_t kPoseAt = outgoing_area_size(6);
    constexpr uint32_t kLookAt = kPoseAt + kMtx44Size;
    GameStackFrame frame(ctx, kLookAt + 16);
    const uint32_t pose = frame.at(kPoseAt), look_addr = frame.at(kLookAt);
    const uint32_t tc = v + view::kTrackCamera;
    const uint32_t record = load_u32(rdram, v + view::kTrackCameraRecord);
    const uint32_t type = load_u32(rdram, record + ct::kRecordType);
    const uint32_t path = load_u32(rdram, record + ct::kRecordPath);
    const int32_t count = load_s32(rdram, path + ct::kPathCount);
    const uint32_t program = load_u32(rdram, v + view::kCameraProgram);
    const uint32_t car = load_u32(rdram, v + view::kFollowedCar);
    Vec3 look{};

    if (type & 0x2000) {
        const uint32_t cell = load_u32(rdram, car + cc::kCell);
        const int32_t k = load_s32(rdram, car + cc::kCellPolygon);
        // With 0x40 the path holds two lines, one for the eye and one for the point looked at. A
        // count of 9 gives n = 4: the eye uses points 0 to 4 and the look point 5 to 9.
        const int32_t n = (type & 0x40) ? count >> 1 : count;
        const bool look_ahead = (type & 0x40) != 0;
        Vec3 eye;
        if (game_mode(rdram) == 17) {
            for (uint32_t w = 8; w <= 0x10; w += 4) store_u32(rdram, cp::kRaceFadeState + w, 255);
            const uint32_t changes = load_u32(rdram, cp::kMode17Changes);
            if (changes == 1) {
                // This writes into the path itself, so its last point stays moved after the change
                // count has gone on.
                store_vec3(rdram, ct::path_point(path, static_cast<uint32_t>(count)),
                           load_vec3(rdram, kCarRecords + cc::kPosition));
            } else if (changes == 15) {
                // Needing more than two steps to the end also keeps the divisor below positive.
                // The level grows as the car gets closer: a scaled value of 600 gives 100 with 6
                // steps left and 200 with 3.
                if (count - k > 2) {
                    const float facing = cm::dot(load_vec3(rdram, car + cc::kMatrix + cam::kForward),
                                                 load_vec3(rdram, active_camera(rdram, v) + cam::kForward));
                    const int32_t level =
                        div_s32(trunc_to_s32(load_f32(rdram, cp::kMode17FadeScale) * -facing), count - k);
                    store_u32(rdram, cp::kRaceFadeState, static_cast<uint32_t>(std::min(level, 255)));
                } else if (load_u32(rdram, cp::kRaceFadeActive) == 0) {
                    start_race_exit_fade(rdram, ctx);
                }
            }
        }
        if (type & 0x100) {
            uint32_t flash = load_u32(rdram, cp::kScreenFlashLevel);
            // A flash set to 2 further down climbs by 2 per update and stops at 192, the first
            // value outside this range.
            if (program == 3 && static_cast<int32_t>(flash) >= 1 && static_cast<int32_t>(flash) <= 191) {
                store_u32(rdram, cp::kScreenFlashLevel, flash + 2);
            }
            int32_t point = load_s32(rdram, v + view::kTrackPoint);
            float travel = load_f32(rdram, v + view::kTrackTravel);
            // A stored point that does not fit this path sends the camera back to the start.
            if (point >= n) {
                point = 0;
                travel = 0.0f;
            }
            if (snap == 0) travel = travel + load_f32(rdram, record + ct::kRecordSpeed) * frame_seconds(rdram);
            // A path that starts over must take the travel down on every whole pass: one whose point
            // lengths are all 0 (or negative, or too small to change it) would go round for ever.
            bool passed_start = false;
            float travel_at_start = 0.0f;
            // Carries what is left over into the next stretch: with lengths 3 and 4, a travel of 5
            // at point 0 becomes 2 at point 1. A travel equal to the length stays at the end of
            // its stretch.
            while (travel > point_length(rdram, path, point)) {
                travel = travel - point_length(rdram, path, point);
                point = point + 1;
                if (point < n) continue;
                // A path with 0x80 goes round again by itself, and in program 3 each restart sets
                // off the screen flash if none is running.
                if (type & 0x80) {
                    point = 0;
                    if (program == 3 && load_u32(rdram, cp::kScreenFlashLevel) == 0) {
                        store_u32(rdram, cp::kScreenFlashLevel, 2);
                    }
                } else if (program == 3) {
                    point = 0;
                    // The next cell's camera is taken by run_program at the next update; this
                    // update still draws the present path from its start.
                    store_u32(rdram, cp::kCellCursor, load_u32(rdram, load_u32(rdram, cp::kCellCursor) + ct::kCellNext));
                } else {
                    // Outside program 3, a path that does not repeat rests at its end. Travel is
                    // set equal to the length, so the loop condition fails.
                    point = n - 1;
                    travel = point_length(rdram, path, point);
                    continue;
                }
                // Compares travel at two successive restarts. With lengths of 0 and a travel of 2,
                // the second restart finds 2 again and stops.
                if (passed_start && !(travel < travel_at_start)) {
                    warn_still_path("[camera] caminho de camera 0x%08X: uma volta nao reduz o percurso %g; parado\n", path,
                                    static_cast<double>(travel));
                    break;
                }
                passed_start = true;
                travel_at_start = travel;
            }
            store_u32(rdram, v + view::kTrackPoint, static_cast<uint32_t>(point));
            store_f32(rdram, v + view::kTrackTravel, travel);
            const float length = point_length(rdram, path, point);
            // A stretch of length 0 has no fraction to compute, so its point is used directly and
            // the division is avoided.
            if (length == 0.0f) {
                eye = load_vec3(rdram, ct::path_point(path, static_cast<uint32_t>(point)));
            } else {
                const float t = travel / length;
                eye = pose_position(rdram, ctx, pose, path, point, t, 0, n);
                // The look point runs along its own line at the same step and fraction: with n =
                // 4, eye point 1 pairs with look point 6.
                if (look_ahead) look = pose_position(rdram, ctx, pose, path, point + n + 1, t, n + 1, 2 * n + 1);
            }
        } else if (k < n) {
            const float along = load_f32(rdram, car + cc::kCellTravel);
            // Path point k belongs to polygon k of the cell, so the fraction of the polygon the
            // car has covered is also the camera's fraction of its stretch.
            const float t = along / polygon_length(rdram, cell, k);
            if (type & 0x400) {
                const Vec3 a = load_vec3(rdram, ct::path_point(path, static_cast<uint32_t>(k)));
                const Vec3 b = load_vec3(rdram, ct::path_point(path, static_cast<uint32_t>(k + 1)));
                // Scales the car's travel to the path: 5 units into a polygon of 10, on a stretch
                // of 20, puts the eye 10 units along the straight line from a to b.
                const float distance = (point_length(rdram, path, k) * along) / polygon_length(rdram, cell, k);
                eye = cm::add(a, cm::scale(cm::unit(cm::sub(b, a)), distance));
            } else {
                eye = pose_position(rdram, ctx, pose, path, k, t, 0, n);
                if (look_ahead) look = pose_position(rdram, ctx, pose, path, k + n + 1, t, n + 1, 2 * n + 1);
            }
        } else {
            // Once the car is past the last stretch, the camera rests at the end of the path.
            eye = load_vec3(rdram, ct::path_point(path, static_cast<uint32_t>(n)));
            look = load_vec3(rdram, ct::path_point(path, static_cast<uint32_t>(2 * n + 1)));
        }
        if (type & 0x400) {
            // The path is drawn relative to a point of the car's cell.
            Vec3 ref;
            // A timed path does not depend on the car's progress, so it is measured from the
            // cell's first point; otherwise the reference moves along the polygons with the car.
            if (type & 0x100) {
                ref = polygon_point(rdram, cell, 0);
            } else if (k < load_s32(rdram, cell + ct::kCellPolygonCount)) {
                const Vec3 a = polygon_point(rdram, cell, k);
                const Vec3 dir = cm::unit(cm::sub(polygon_point(rdram, cell, k + 1), a));
                ref = cm::add(a, cm::scale(dir, load_f32(rdram, car + cc::kCellTravel)));
            } else {
                ref = polygon_point(rdram, cell, load_s32(rdram, cell + ct::kCellPolygonCount));
            }
            // The eye keeps the same offset from the car as the path has from the reference: eye
            // 30, reference 20 and car 23 give 33 on one axis.
            eye = cm::add(cm::sub(eye, ref), load_vec3(rdram, car + cc::kPosition));
        }
        // The same stack slot later carries the look point, so the eye must be handed over before
        // that.
        store_vec3(rdram, look_addr, eye);
        call_game(rdram, ctx, camera_set_position_from_vec, tc, look_addr);
    }
    if (type & 0x4000) {
        call_game(rdram, ctx, mtx_orient_towards, tc, camera_data::kAxisUp, ct::path_point(path, 1),
                  ct::path_point(path, 0));
    }
    if (type & 0x800) {
        if (type & 0x40) {
            store_vec3(rdram, look_addr, look);
            call_game(rdram, ctx, camera_look_at_point, tc, look_addr);
        } else {
            // The target is the car's matrix, set for this camera by camera_follow_car.
            call_game(rdram, ctx, camera_look_at_target, tc);
        }
    } else {
        call_game(rdram, ctx, camera_measure_target, tc);
    }
    if (type & 0x8000) call_game(rdram, ctx, camera_zoom_in_step, tc);
    if (type & 0x200) {
        // The roll angle is kept in the path point at index count, the one that closes the path.
        const float roll = load_f32(rdram, ct::path_point(path, static_cast<uint32_t>(count)) + 0x10);
        // Roll comes last because it turns up about the final forward axis. Side is then rebuilt
        // from the two so that the axes stay at right angles.
        call_game(rdram, ctx, vec3_rotate_about_axis, tc + cam::kUp, roll, tc + cam::kForward);
        store_vec3(rdram, tc + cam::kSide,
                   cm::unit(cm::cross(load_vec3(rdram, tc + cam::kUp), load_vec3(rdram, tc + cam::kForward))));
    }
}

}  // namespace

// The order matters: old cut flags and previous positions are dealt with first, then the program
// may change mode, camera or car, and only then are the cameras placed. A nonzero snap places them
// without advancing time or scroll.
void update_player_camera(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0);
    const uint32_t snap = arg_word(rdram, ctx, 1);
    // A cut flag lives for one counter update.
    if (load_u32(rdram, v + view::kCutSeen) != 0) {
        // Done before the program runs, because that may make another camera active or raise a new
        // cut that must survive.
        store_u32(rdram, active_camera(rdram, v) + cam::kCutFlag, 0);
        store_u32(rdram, v + view::kCutSeen, 0);
    }
    if (snap == 0) {
        for (uint32_t sub : kCameraSubRecords) {
            store_vec3(rdram, v + sub + cam::kPrevPosition, load_vec3(rdram, v + sub + cam::kPosition));
        }
    }
    run_program(rdram, ctx, v, snap);
    // Read after the program, which may just have changed it. Modes 3 and 8 need no placement
    // here.
    const int32_t mode = load_s32(rdram, v + view::kCameraMode);
    if (mode == 7) {
        place_track_camera(rdram, ctx, v, snap);
    } else if (mode >= 0 && mode <= 6 && mode != 3) {
        place_on_car(rdram, v, mode);
    }
    // Runs in all modes, so the chase camera is already in place when the view switches to it.
    call_game(rdram, ctx, update_chase_camera, v + view::kChaseCamera, snap, load_u32(rdram, v + view::kFollowedCar));
    if (snap != 0) return;
    // Sideways movement scrolls the background panorama.
    for (uint32_t sub : kCameraSubRecords) {
        const uint32_t c = v + sub;
        const Vec3 moved = cm::sub(load_vec3(rdram, c + cam::kPosition), load_vec3(rdram, c + cam::kPrevPosition));
        // One unit sideways counts as 64 steps, so 0.5 gives 32. The fraction is dropped, and a
        // move under 1/64 of a unit adds nothing.
        const int32_t step = trunc_to_s32(64.0f * cm::dot(moved, load_vec3(rdram, c + cam::kSide)));
        // The unsigned sum wraps, so steps to the left subtract correctly and a long run does not
        // overflow.
        store_u32(rdram, c + cam::kSideTravel, load_u32(rdram, c + cam::kSideTravel) + static_cast<uint32_t>(step));
    }
}

void camera_set_mode(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0);
    const int32_t mode = arg_s32(rdram, ctx, 1);
    const int32_t old = load_s32(rdram, v + view::kCameraMode);
    // A mode outside 0 to 8 keeps the present camera, though the mode itself is still stored
    // below.
    if (mode >= 0 && mode <= 8) call_game(rdram, ctx, view_set_active_camera, v, camera_of_mode(v, mode));
    const uint32_t inset = load_u32(rdram, v + view::kLinkedInset);
    if (inset != 0) {
        // The linked inset is shown only with the mode 0 view, and only when exactly two views
        // exist.
        const bool shown = mode == 0 && load_s32(rdram, views::kViewCount) == 2;
        call_game(rdram, ctx, view_set_enabled, inset, shown ? 1u : 0u);
    }
    // Between the two in-car views the picture does not jump.
    if (!((old == 0 && mode == 1) || (old == 1 && mode == 0))) {
        // The active camera is looked up after the switch above, so the cut is marked on the
        // camera now in use.
        store_u32(rdram, active_camera(rdram, v) + cam::kCutFlag, 1);
    }
    store_u32(rdram, v + view::kCameraMode, static_cast<uint32_t>(mode));
}

// Sets up the track and chase cameras for the new car, with target heights raised by its ride
// height. The direct camera needs nothing here, since place_on_car reads the followed car at each
// update.
void camera_follow_car(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0), car = arg_word(rdram, ctx, 1);
    store_u32(rdram, v + view::kFollowedCar, car);
    const float ride = load_f32(rdram, car + cc::kRideHeight);
    const uint32_t tc = v + view::kTrackCamera, chase = v + view::kChaseCamera;
    call_game(rdram, ctx, camera_set_target, tc, car + cc::kMatrix);
    call_game(rdram, ctx, camera_set_target_height, tc, load_f32(rdram, cp::kTrackTargetRaise) + ride);
    call_game(rdram, ctx, camera_set_target, chase, car + cc::kMatrix);
    call_game(rdram, ctx, camera_set_distance, chase, 6.5f);
    call_game(rdram, ctx, camera_set_height, chase, load_f32(rdram, cp::kChaseHeightRaise) + ride);
    call_game(rdram, ctx, camera_set_target_height, chase, load_f32(rdram, cp::kChaseTargetRaise) + ride);
    // Brings the chase camera up to date with the new car at once, without waiting for the next
    // update_player_camera.
    call_game(rdram, ctx, update_chase_camera, chase, 0u, car);
}

void camera_set_look_back(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0), on = arg_word(rdram, ctx, 1);
    // Without this return, a caller repeating the same value would mark a cut every time.
    if (on == load_u32(rdram, v + view::kLookBack)) return;
    store_u32(rdram, active_camera(rdram, v) + cam::kCutFlag, 1);
    // The chase camera turns by yaw offset, while the in-car modes read the look-back word in
    // place_on_car; both are therefore kept in step here.
    call_game(rdram, ctx, camera_set_yaw_offset, v + view::kChaseCamera, on != 0 ? kPi : 0.0f);
    store_u32(rdram, v + view::kLookBack, on);
}

void view_update_cut_counter(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0);
    const uint32_t counter = load_u32(rdram, v + view::kCutCounter);
    if (load_u32(rdram, active_camera(rdram, v) + cam::kCutFlag) != 0) {
        // A cut sets the counter to 2 and later updates without one take it to 1 and then 0, so it
        // stays nonzero for two updates.
        store_u32(rdram, v + view::kCutCounter, 2);
    } else if (counter != 0) {
        store_u32(rdram, v + view::kCutCounter, counter - 1);
    }
    // Tells update_player_camera that the flag has been counted and may be cleared.
    store_u32(rdram, v + view::kCutSeen, 1);
}

void views_update_cut_flags(uint8_t* rdram, CpuContext* ctx) {
    for (int32_t k = 0; k < load_s32(rdram, views::kViewCount); k++) {
        call_game(rdram, ctx, view_update_cut_counter, views::record(static_cast<uint32_t>(k)));
    }
}

void reset_camera_shot_sequence(uint8_t* rdram, CpuContext*) {
    store_u32(rdram, cp::kNextShot, 0);
    // A time of 0 makes fly_by pick a shot on its next call, starting from index 0, without
    // finishing the one in flight.
    store_f32(rdram, cp::kShotTimeLeft, 0.0f);
}

namespace {
// Pairs the functions that game code can call with their game addresses, in ascending order.
const GameFunction kPlayerCameraFunctions[] = {
    {0x8000E0B8, camera_set_look_back},
    {0x8000E1D0, reset_camera_shot_sequence},
    {0x8000E1F4, update_player_camera},
    {0x8000F7A4, view_update_cut_counter},
    {0x8000F7F0, views_update_cut_flags},
    {0x8000F9A4, camera_set_mode},
    {0x8000FAE8, camera_follow_car},
};
}  // namespace

FunctionList player_camera_functions() { return kPlayerCameraFunctions; }

}  // namespace zrv::game
