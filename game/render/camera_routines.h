#pragma once
// The camera library: initialisers, field-of-view terms, setters, look-at constructions, the zoom
// lens and the chase camera. "camera" is the address of a camera sub-record of a view record;
// floats after it travel as their bits in the following argument words.
#include "game/abi.h"

namespace zrv::game {

void camera_base_init(uint8_t* rdram, CpuContext* ctx);    // a0 camera
void camera_target_init(uint8_t* rdram, CpuContext* ctx);  // a0 camera
void track_camera_init(uint8_t* rdram, CpuContext* ctx);   // a0 camera
void camera_rig_init(uint8_t* rdram, CpuContext* ctx);     // a0 rig
void camera_set_fov(uint8_t* rdram, CpuContext* ctx);          // a0 camera, a1 base half-angle
void camera_set_fov_factor(uint8_t* rdram, CpuContext* ctx);   // a0 camera, a1 factor
void camera_update_fov_terms(uint8_t* rdram, CpuContext* ctx);  // a0 camera
void camera_set_position(uint8_t* rdram, CpuContext* ctx);           // a0 camera, a1..a3 x y z
void camera_set_position_from_vec(uint8_t* rdram, CpuContext* ctx);  // a0 camera, a1 Vec3
void camera_jump_to(uint8_t* rdram, CpuContext* ctx);                // a0 camera, a1 Vec3
void camera_set_target(uint8_t* rdram, CpuContext* ctx);         // a0 camera, a1 Mtx44
void camera_set_target_height(uint8_t* rdram, CpuContext* ctx);  // a0 camera, a1 height
void camera_set_zoom(uint8_t* rdram, CpuContext* ctx);           // a0 rig, a1 zoom
// camera_set_distance, camera_set_height and camera_set_offset_from_vec: renderer_services.h.
void camera_set_offset(uint8_t* rdram, CpuContext* ctx);                // a0 rig, a1..a3 x y z
void camera_set_look_offset(uint8_t* rdram, CpuContext* ctx);           // a0 rig, a1..a3 x y z
void camera_set_look_offset_from_vec(uint8_t* rdram, CpuContext* ctx);  // a0 rig, a1 Vec3
void camera_set_yaw(uint8_t* rdram, CpuContext* ctx);                   // a0 rig, a1 angle
void camera_set_yaw_offset(uint8_t* rdram, CpuContext* ctx);            // a0 rig, a1 angle
void camera_request_reset(uint8_t* rdram, CpuContext* ctx);             // a0 rig
void camera_look_at_from(uint8_t* rdram, CpuContext* ctx);    // a0 camera, a1 eye, a2 target, a3 up
void camera_look_at(uint8_t* rdram, CpuContext* ctx);         // a0 camera, a1 target point
void camera_look_at_point(uint8_t* rdram, CpuContext* ctx);   // a0 camera, a1 point
void camera_look_at_target(uint8_t* rdram, CpuContext* ctx);  // a0 camera
void camera_measure_target(uint8_t* rdram, CpuContext* ctx);  // a0 camera
void camera_zoom_in_step(uint8_t* rdram, CpuContext* ctx);    // a0 camera
void update_chase_camera(uint8_t* rdram, CpuContext* ctx);    // a0 rig, a1 snap, a2 car or 0

}  // namespace zrv::game
