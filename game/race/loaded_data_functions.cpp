// The relocators of loaded blocks, the car loader and the track loading, at their game addresses. Several relocators are
// entered at more than one address: the game reaches the same body from its different loaders.
#include "game/module_lists.h"
#include "game/race/car_loader.h"
#include "game/race/race_services.h"
#include "game/race/relocation.h"
#include "game/race/track_loading.h"
#include "game/race/track_map.h"

namespace zrv::game {

namespace {

// Pairs game addresses with the functions that stand at them, and hands the pairs out as one list.
// A row does nothing by itself: control reaches a function here when something looks up its
// address. The addresses are unique and rise from row to row, but the functions repeat:
// reloc_list_ids stands at four addresses, reloc_pairs_at_10 at three, reloc_ptr_pair and
// reloc_part_header_b at two. So an address leads to one function, while a function does not lead
// back to one address. A row that looks like a duplicate must stay, because its address has no
// other entry.
const GameFunction kLoadedDataFunctions[] = {
    {0x8002FD1Cu, reloc_display_list},
    {0x8002FD78u, reloc_ptr_array},
    {0x8002FDE4u, reloc_display_list_array},
    {0x8002FE70u, reloc_block5},
    {0x8002FED8u, reloc_block_ptr},
    {0x80030A3Cu, cars_refresh_palettes},
    {0x80030B50u, car_model_relocate},
    {0x80030C54u, car_load_textures},
    {0x80030D20u, rom_read_32},
    {0x80030D54u, car_read_variant_palettes},
    {0x80030DF8u, car_select_variant},
    {0x80030EA8u, car_load_step},
    {0x80031640u, car_load},
    {0x80031674u, car_refresh_palettes},
    {0x80031B00u, dl_set_relocate},
    {0x80031BFCu, reloc_part_header},
    {0x80031CD0u, reloc_entries44},
    {0x80031D80u, reloc_entries56},
    {0x80031E0Cu, reloc_ptr_pair},
    {0x80031E50u, reloc_pairs_at_10},
    {0x80031ED0u, reloc_linked_record},
    {0x80031FC8u, reloc_part_header_b},
    {0x80032084u, reloc_part_header_c},
    {0x80032140u, reloc_part_header_d},
    {0x800321FCu, reloc_part_header_b},
    {0x800322B8u, reloc_pairs_at_10},
    {0x80032338u, reloc_pairs_at_18},
    {0x800323B8u, reloc_pairs_at_14},
    {0x80032438u, reloc_pairs_at_10},
    {0x800324B8u, reloc_ptr_pair},
    {0x800324FCu, track_data_relocate},
    {0x800328C4u, reloc_ptr_at_c_nonnull},
    {0x800328FCu, bias_record_id},
    {0x80032934u, reloc_four_ptrs},
    {0x80032998u, reloc_list_ids_nonnull},
    {0x800329D0u, shot_list_reverse},
    {0x80032C04u, marker_list_reverse},
    {0x80032C90u, track_marker_list_build},
    {0x80032D40u, track_shot_list_load},
    {0x80032D60u, section_reverse_points},
    {0x80032F3Cu, racing_line_node_reverse},
    {0x80033034u, section_chain_reverse},
    {0x800330BCu, racing_line_reverse},
    {0x80033158u, point_list_reverse},
    {0x80033280u, path_reverse},
    {0x800332C4u, paths_reverse},
    {0x80033358u, track_ref_reverse},
    {0x800333A8u, surface_section_reverse_refs},
    {0x80033470u, surface_mesh_reverse},
    {0x800334F8u, surface_mesh_load},
    {0x8003373Cu, view_sets_load},
    {0x80033A18u, track_sections_load},
    {0x80034764u, racing_lines_load},
    {0x80034A08u, section_chain_measure},
    {0x80034AC0u, paths_load},
    {0x80034C84u, track_load_parts},
    {0x80034EECu, reloc_list_ids},
    {0x80034F24u, reloc_list_ids},
    {0x80034F5Cu, reloc_list_ids},
    {0x80034F94u, reloc_list_ids},
    {0x80034FCCu, track_parts_rebase_rom},
    {0x800350CCu, track_load},
    {0x800351D4u, track_map_build},
    {0x80035EF0u, track_model_load_def},
    {0x8003604Cu, track_model_load},
    {0x800360A0u, track_reverse_parts},
    {0x8003616Cu, track_reverse},
    {0x80036298u, track_toggle_reverse},
    {0x800362ECu, heap_alloc_buffer},
    {0x80036330u, reloc_table_count},
    {0x80036374u, anim_stream_relocate},
    {0x800363DCu, anim_stream_rebase_rom},
};

}  // namespace

// The array converts to the list type on return. It has static storage, so the rows outlive this
// call whether the list copies them or only points at them; as a plain local array they would be
// gone on return. A new row belongs in the array above and needs no change here, since no row
// count is written out by hand.
FunctionList loaded_data_functions() { return kLoadedDataFunctions; }

}  // namespace zrv::game
