/*
 * Collects the function lists of the modules into one vector, the console-library replacements
 * first and the game's own modules after them.
 */
#include "game/module_lists.h"

#include "game/os_library/os_library_lists.h"

namespace zrv::game {

// The vector is built anew on each call and belongs to the caller, but its elements are spans: the
// entries stay in the arrays of the modules, which must therefore outlive it.
std::vector<FunctionList> all_module_lists() {
    // The calls run from top to bottom, and the vector keeps that order. A list named twice would
    // appear twice, since nothing here removes duplicates or looks at the addresses.
    return {
        os_thread_entries(),
        os_message_entries(),
        os_arith64_entries(),
        os_common_entries(),
        os_cartridge_entries(),
        os_event_entries(),
        os_peripheral_entries(),
        os_shell_override_entries(),
        mem_string_functions(),
        vec3_functions(),
        vec2_functions(),
        table_trig_functions(),
        mtx_basic_functions(),
        fault_report_functions(),
        parse_decimal_functions(),
        random_functions(),
        angle_functions(),
        geometry_functions(),
        kernel_boot_functions(),
        relay_thread_functions(),
        game_state_functions(),
        video_mode_functions(),
        frame_end_functions(),
        controller_thread_functions(),
        frontend_pending_functions(),
        main_heap_functions(),
        frame_allocator_functions(),
        profiler_functions(),
        rom_dma_functions(),
        compressed_loader_functions(),
        dma_relay_functions(),
        demo_buffer_functions(),
        pad_input_functions(),
        frame_clock_functions(),
        keyframe_track_functions(),
        cheat_code_functions(),
        demo_record_functions(),
        sdk_trig_functions(),
        sdk_matrix_functions(),
        sdk_mem_string_functions(),
        sdk_divide_functions(),
        pak_checksum_functions(),
        sdk_system_functions(),
        format_engine_functions(),
        format_number_functions(),
        race_functions(),
        ordering_chain_functions(),
        frame_list_functions(),
        rsp_signal_functions(),
        screen_fill_functions(),
        transform_queue_functions(),
    };
}

}  // namespace zrv::game
