#pragma once
// Game renderer functions that the kernel calls.
#include "game/abi.h"

namespace zrv::game {

// Frame code: lists of the frame, then the task's submission with the frame end.
void begin_transform_list(uint8_t* rdram, CpuContext* ctx);
void end_transform_list(uint8_t* rdram, CpuContext* ctx);
void begin_main_list(uint8_t* rdram, CpuContext* ctx);
void end_frame_and_submit(uint8_t* rdram, CpuContext* ctx);
// Loads the six effect resources of a scene.
void load_effect_resources(uint8_t* rdram, CpuContext* ctx);
// Set-up run once at boot.
void code_patch_renderers(uint8_t* rdram, CpuContext* ctx);
void init_rsp_signal_queue(uint8_t* rdram, CpuContext* ctx);
// Ends a submitted frame still running (wait for SP, frame end); nothing when none runs.
void finish_pending_frame(uint8_t* rdram, CpuContext* ctx);
// a0 x, a1 y, a2 width, a3 height: appends a scissor block to the main list.
void set_scissor(uint8_t* rdram, CpuContext* ctx);

// Camera sub-record setters (a0 the camera sub-record of a view record).
void camera_set_distance(uint8_t* rdram, CpuContext* ctx);         // a1 distance (float bits)
void camera_set_height(uint8_t* rdram, CpuContext* ctx);           // a1 height (float bits)
void camera_set_offset_from_vec(uint8_t* rdram, CpuContext* ctx);  // a1 Vec3

// a0 car record: its palettes or lamp state changed (CarRecord + 0xB6C counts the changes).
void car_mark_appearance_changed(uint8_t* rdram, CpuContext* ctx);
// a0 car record: rebuilds its palette entries when its colour or appearance counter changed.
void update_car_colors(uint8_t* rdram, CpuContext* ctx);
// a0 object entry of the track, a1 elapsed seconds (float bits): runs its animation tracks.
void animate_object_tracks(uint8_t* rdram, CpuContext* ctx);

// a0 40-byte object node of a loaded track, a1 load base: relocates the node's own blocks.
void relocate_object_node(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
