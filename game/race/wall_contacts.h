#pragma once
// What keeps cars off walls and off each other: the ring of wall edges near each car and the window
// of racing-path points it covers, the footprint-against-edge test with its cached separating planes,
// the wall impact, and the car-to-car pass of box tests, clipped contact points and 2D impulses.
#include "game/abi.h"
#include "game/race/car_record.h"

namespace zrv::game {

// WallEdge: one 48-byte slot of the ring (car_body::kWalls).
namespace wall_edge {
constexpr uint32_t kA = 0x00;            // Vec3 end point A
constexpr uint32_t kB = 0x0C;            // Vec3 end point B
constexpr uint32_t kPlane = 0x18;        // cached separating plane: unit normal Vec3, then the offset
constexpr uint32_t kPlaneOffset = 0x24;  // f32
constexpr uint32_t kState = 0x28;        // s32, below
constexpr uint32_t kPrevState = 0x2C;    // s32: the state before it became kTouching
constexpr int32_t kNew = -1;             // no plane cached yet
constexpr int32_t kTouching = 0;
constexpr int32_t kEdgeLine = 1;         // separated by the edge's own line
constexpr int32_t kThroughA = 2;         // by one of the car's axes through A
constexpr int32_t kThroughB = 3;         // by one of the car's axes through B
}  // namespace wall_edge

// The window's two cursors behind the ring: a section, a point index in it and a path distance.
namespace car_body {
constexpr uint32_t kWallBackNode = 0xCDC;      // u32                               (CarRecord +0x1880)
constexpr uint32_t kWallBackIndex = 0xCE0;     // s32
constexpr uint32_t kWallBackDistance = 0xCE4;  // f32: from the end of the back point forwards to the car
constexpr uint32_t kWallFrontNode = 0xCE8;     // u32                               (CarRecord +0x188C)
constexpr uint32_t kWallFrontIndex = 0xCEC;    // s32
constexpr uint32_t kWallFrontDistance = 0xCF0;  // f32: from the car forwards to the end of the front point
}  // namespace car_body

// f32 game data and the scratch records of the wall code.
namespace wall_data {
constexpr uint32_t kBoxHalfSize = 0x8007E7C0;   // E0 along the forward axis, E1 along the left axis
constexpr uint32_t kBoxCorners = 0x8007E7D0;    // 4 x (forward, left)
constexpr uint32_t kCornerSearchStart = 0x8009A968;
constexpr uint32_t kImpulseFactor = 0x8009A95C;
constexpr uint32_t kAttitudeTrig = 0x800B1BA0;  // sin roll, cos roll, sin pitch, cos pitch
constexpr uint32_t kFlatAxes = 0x800B1BB0;      // forward axis with z = 0 normalised, the left one at +0x10
constexpr float kFarFromPlane = 7.0f;           // a centre this far from a plane decides without the corners
}  // namespace wall_data

namespace car_contact_data {
constexpr uint32_t kBoxHalfSize = 0x8007E818;   // Vec3
constexpr uint32_t kBoxCorners = 0x8007E7F0;    // 4 x Vec2 in the car's frame, in polygon order
constexpr uint32_t kInertiaFactorSelf = 0x8009A960;
constexpr uint32_t kInertiaFactorOther = 0x8009A964;
constexpr uint32_t kClipInsideTolerance = 0x8009A970;
constexpr uint32_t kClipMinDenominator = 0x8009A974;
constexpr uint32_t kApproachThreshold = 0x8009A978;
constexpr uint32_t kApproachThresholdFast = 0x8009A97C;
constexpr uint32_t kImpulseFactorA = 0x8009A980;
constexpr uint32_t kSpeedFactorA = 0x8009A984;
constexpr uint32_t kImpulseFactorAFast = 0x8009A988;
constexpr uint32_t kImpulseFactorB = 0x8009A98C;
constexpr uint32_t kSpeedFactorB = 0x8009A990;
constexpr uint32_t kImpulseFactorBFast = 0x8009A994;
constexpr uint32_t kClipPolyA = 0x800B1B10;     // 8 Vec2 and the closing copy of the first
constexpr uint32_t kClipPolyB = 0x800B1B58;
constexpr uint32_t kClipPolyPoints = 9;
}  // namespace car_contact_data

#define ZRV_GAME_FN(name) void name(uint8_t* rdram, CpuContext* ctx)

// wall_window.cpp
ZRV_GAME_FN(wall_window_init);        // a0 car
ZRV_GAME_FN(wall_window_update);      // a0 car
ZRV_GAME_FN(wall_window_add_front);   // a0 CarBody, a1 section, a2 point index
ZRV_GAME_FN(wall_window_add_back);    // a0 CarBody, a1 section, a2 point index
ZRV_GAME_FN(wall_window_drop_front);  // a0 CarBody, a1 section, a2 point index
ZRV_GAME_FN(wall_window_drop_back);   // a0 CarBody, a1 section, a2 point index

// wall_contact.cpp: a plane is a unit normal Vec3 and an f32 offset.
ZRV_GAME_FN(box_clear_of_plane);      // a0 plane, a1 Mtx44, a2 centre, a3 half sizes -> v0 0 or -1
ZRV_GAME_FN(box_one_side_of_plane);   // a0 plane, a1 Mtx44, a2 centre, a3 half sizes -> v0 0 or -1
ZRV_GAME_FN(wall_edge_classify);      // a0 WallEdge, a1 CarBody, a2 centre, a3 unused -> v0 0 or -1
ZRV_GAME_FN(wall_find_contact);       // a0 CarBody, a1 centre -> v0 WallEdge or 0

// wall_impact.cpp
ZRV_GAME_FN(wall_impact_response);    // a0 WallEdge, a1 CarBody, a2 CarState
ZRV_GAME_FN(body_rates_from_spin);    // a0 3 x f32 out, a1 CarState
// a0 CarState, a1 CarBody, a2 Qx, a3 Qy (float bits), sp+16 normal, sp+20 rates, sp+24 vn (float bits)
ZRV_GAME_FN(wall_apply_impulse);

// car_contact.cpp
ZRV_GAME_FN(car_collision_pass);
ZRV_GAME_FN(car_pair_collide);        // a0 CarBody A, a1 CarBody B, a2 unused -> v0 1 on contact
// a0 B1, a1 Q1.x, a2 Q1.y (float bits), a3 B2, sp+16 Q2.x, sp+20 Q2.y, sp+24 normal, sp+28 N
ZRV_GAME_FN(body_apply_impulse_2d);
ZRV_GAME_FN(polygon_debug_print);     // a0 count, a1 Vec2 array

// obb_overlap.cpp
ZRV_GAME_FN(obb_overlap_test);        // a0 rotation, a1 T, a2 half sizes, a3 half sizes -> v0 1 on overlap
// a0 Mtx44, a1 T, a2 A's half sizes, a3 B's (not read), sp+16 Vec2 out -> v0 point count
ZRV_GAME_FN(box_overlap_centroid);
// a0 polygon (count + 1 points), a1 count, a2 plane (n.x, n.y, d), a3 out -> v0 out count
ZRV_GAME_FN(polygon_clip_halfplane);
ZRV_GAME_FN(vec2_rotate_by_mtx);      // a0 Vec2 out, a1 Vec2, a2 Mtx44
ZRV_GAME_FN(vec2_unrotate_by_mtx);    // a0 Vec2 out, a1 Vec2, a2 Mtx44

#undef ZRV_GAME_FN

}  // namespace zrv::game
