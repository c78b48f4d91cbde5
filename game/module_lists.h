/*
 * Declares the functions through which each module hands out its table of game addresses and host
 * routines, and the one function that gathers them. A list is a span, so it carries its own length
 * but does not own its entries. Declaring a list registers nothing: its entries are gathered only
 * when all_module_lists() calls the function.
 */
#pragma once
// Every module's function list, named once. A new module adds its list function here (or in its
// group's header, as game/os_library/os_library_lists.h does for the runtime's replacements of
// console-library routines) and names it once in all_module_lists() in module_lists.cpp.
#include <span>
#include <vector>

#include "game/code_table.h"

namespace zrv::game {

using FunctionList = std::span<const GameFunction>;

// Returns the lists by value in the order they are named in module_lists.cpp. The console-library
// lists are declared in os_library_lists.h, which includes this header for FunctionList, so this
// header must not depend on that one in turn.
std::vector<FunctionList> all_module_lists();

// game/kernel
FunctionList mem_string_functions();
// An entry array must have static storage, at namespace scope or as a static local; a span over an
// ordinary local array would dangle as soon as the function returned.
FunctionList vec3_functions();
FunctionList vec2_functions();
FunctionList table_trig_functions();
FunctionList mtx_basic_functions();
FunctionList fault_report_functions();
FunctionList parse_decimal_functions();
FunctionList random_functions();
FunctionList angle_functions();
FunctionList geometry_functions();
FunctionList kernel_boot_functions();
FunctionList relay_thread_functions();
FunctionList game_state_functions();
// Ten entries, from 0x800006AC to 0x80001304, viewed in a constant array in video_modes.cpp; the
// array converts to the span by itself, so no count has to be kept in step.
FunctionList video_mode_functions();
FunctionList frame_end_functions();
FunctionList controller_thread_functions();

// game/race
FunctionList race_functions();
// A definition must be in zrv::game and outside an unnamed namespace, with this exact name and no
// parameters; otherwise it is a different function and a call to this one fails to link.
FunctionList loaded_data_functions();
FunctionList race_loop_functions();
FunctionList race_setup_functions();
FunctionList skid_mark_functions();
FunctionList track_runtime_reset_functions();
FunctionList car_particle_functions();
FunctionList particle_drawing_functions();
FunctionList wheel_effect_functions();
FunctionList demo_control_functions();
FunctionList countdown_functions();
FunctionList rumble_functions();
FunctionList car_dynamics_functions();
FunctionList car_contact_functions();
FunctionList car_control_functions();
FunctionList ai_functions();
// The twelve lists from here to demo_record_functions() are gathered in this order, right after
// the game/kernel group and ahead of race_functions().
FunctionList main_heap_functions();
FunctionList frame_allocator_functions();
FunctionList profiler_functions();
FunctionList rom_dma_functions();
FunctionList compressed_loader_functions();
FunctionList dma_relay_functions();
FunctionList demo_buffer_functions();
FunctionList pad_input_functions();
FunctionList frame_clock_functions();
FunctionList keyframe_track_functions();
FunctionList cheat_code_functions();
FunctionList demo_record_functions();

// game/render
FunctionList ordering_chain_functions();
// Together with the list above and the three below, this forms the end of the gathered vector, in
// the order declared here.
FunctionList frame_list_functions();
FunctionList rsp_signal_functions();
FunctionList screen_fill_functions();
FunctionList transform_queue_functions();
FunctionList camera_routine_functions();
FunctionList view_layout_functions();
FunctionList player_camera_functions();
FunctionList face_block_functions();
FunctionList sorted_mesh_functions();
FunctionList polygon_clip_functions();
FunctionList cache_hint_patcher_functions();
FunctionList world_pass_functions();
FunctionList track_section_functions();
FunctionList track_mark_functions();
FunctionList track_object_functions();
FunctionList object_node_functions();
FunctionList car_drawing_functions();
FunctionList car_model_renderer_functions();
FunctionList model_emitter_functions();
FunctionList deferred_car_functions();
FunctionList lamp_marker_functions();
FunctionList glow_setup_functions();
FunctionList glow_drawing_functions();
FunctionList car_color_functions();
FunctionList overlay_pass_functions();
FunctionList view_fog_functions();
FunctionList hud_texture_functions();
FunctionList hud_emitter_functions();
FunctionList hud_glyph_functions();
FunctionList race_hud_functions();

// game/frontend
FunctionList sprite_functions();
// The names share one namespace and one signature, so each must be unique across all groups, not
// just within its own; two modules defining the same name would clash at link time.
FunctionList sprite_block_functions();
FunctionList sprite_draw_functions();
FunctionList text_panel_functions();
FunctionList text_layout_functions();
FunctionList ticker_functions();
FunctionList picture_box_functions();
FunctionList front_end_setup_functions();
FunctionList front_end_tick_functions();
FunctionList screen_construct_functions();
FunctionList screen_menu_constructor_functions();
FunctionList screen_label_constructor_functions();
FunctionList screen_transition_functions();
FunctionList name_entry_cursor_functions();
FunctionList name_entry_screen_functions();
FunctionList career_message_screen_functions();
FunctionList screen_draw_functions();
FunctionList front_end_state_functions();
FunctionList front_end_scene_functions();
FunctionList front_end_fade_functions();
FunctionList front_end_input_functions();
FunctionList startup_sequence_functions();
FunctionList startup_dialog_functions();
FunctionList startup_pak_manager_functions();
FunctionList menu_choice_functions();
FunctionList menu_input_handler_functions();
FunctionList menu_controller_functions();
FunctionList menu_row_functions();
FunctionList menu_slide_functions();
FunctionList menu_navigation_functions();
FunctionList page_view_functions();
FunctionList page_career_page_functions();
FunctionList page_course_page_functions();
FunctionList page_option_page_functions();
FunctionList info_panel_functions();
FunctionList info_plain_page_functions();
FunctionList info_career_page_functions();
FunctionList car_preview_functions();
FunctionList car_preview_request_functions();
FunctionList car_preview_placement_functions();

// game/career
FunctionList career_record_functions();
FunctionList career_state_functions();
FunctionList course_series_functions();
FunctionList career_progress_functions();
FunctionList career_series_end_functions();
FunctionList race_setup_builder_functions();
FunctionList race_demo_functions();
FunctionList career_cheat_functions();
FunctionList race_menu_pause_functions();
FunctionList race_menu_results_functions();
FunctionList race_result_page_functions();
FunctionList race_overlay_functions();
FunctionList race_info_page_functions();
FunctionList race_music_functions();
FunctionList race_end_functions();
FunctionList pak_career_file_functions();
FunctionList pak_replay_file_functions();
FunctionList pak_request_functions();
FunctionList pak_manager_functions();
FunctionList pak_screen_functions();
FunctionList pak_operation_functions();

// game/sound
FunctionList audio_loader_functions();
FunctionList voice_functions();
FunctionList sample_dma_functions();
FunctionList dsp_routine_functions();
FunctionList music_channel_functions();
FunctionList sequencer_functions();
FunctionList mix_block_functions();
FunctionList audio_pump_functions();
FunctionList audio_cmdlist_functions();
FunctionList sound_api_functions();
FunctionList race_sound_slot_functions();
FunctionList sound_source_functions();
FunctionList slot_positional_functions();

// game/sdk
FunctionList sdk_trig_functions();
FunctionList sdk_matrix_functions();
// Separate from mem_string_functions() in game/kernel; the prefix keeps the two apart, and both
// are gathered.
FunctionList sdk_mem_string_functions();
FunctionList sdk_divide_functions();
FunctionList pak_checksum_functions();
// The eight lists of this group are gathered in the order declared, between
// demo_record_functions() and race_functions().
FunctionList sdk_system_functions();
FunctionList format_engine_functions();
FunctionList format_number_functions();

}  // namespace zrv::game
