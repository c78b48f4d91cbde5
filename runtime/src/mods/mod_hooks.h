#pragma once
// Hooks and events of mod code. A hook slot runs every mod function registered for it, each with the
// registers the slot was called with; a return slot's hooks read the hooked function's return values
// through the recomphook_get_return_* functions, which look at the calling thread's return stack. An
// event runs every callback registered for it. The tables are filled and sorted while mods load, when
// no mod code runs, and read without locks.
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "common/cpu_context.h"
#include "recompiler/src/recomp_context.h"

namespace recomp::mods {

class ModContext;

// One mod function of a hook slot or an event.
struct HookEntry {
    size_t mod_index;
    recomp_func_t* function;
};
// By the mods' order positions, ascending or descending.
void sort_by_order_position(std::vector<HookEntry>& entries, const ModContext& context, bool descending);

// Hook slots.
void resize_hook_slots(size_t count);
void set_hook_slot_at_return(size_t slot, bool at_return);
void register_hook(size_t slot, size_t mod_index, recomp_func_t* function);
// By the mods' order positions: ascending, descending for return slots.
void sort_hook_slots(const ModContext& context);
void clear_hook_slots();
size_t num_hook_slots();

// Events.
void resize_events(size_t count);
void register_event_callback(size_t event, size_t mod_index, recomp_func_t* function);
void sort_event_callbacks(const ModContext& context);
void clear_events();

// Called by generated code; an index the tables do not hold ends the program.
void run_hook(uint8_t* rdram, CpuContext* ctx, size_t slot);
void recomp_trigger_event(uint8_t* rdram, CpuContext* ctx, uint32_t event);

// One relocation record of the code-section table (SectionTableEntry::relocs).
struct SectionRelocation {
    uint32_t offset = 0;  // in its section
    uint32_t target_offset = 0;
    uint16_t target_section = 0;
    uint8_t type = 0;
    uint8_t padding[5] = {};
};
static_assert(sizeof(SectionRelocation) == 16);

// The base-game functions that hooks need regenerated, as the loader collects them.
struct BasePatchSet {
    struct Section {
        uint32_t rom = 0;
        uint32_t vram = 0;
        uint16_t base_section_index = 0;
        uint64_t first_function = 0;
        uint64_t first_reloc = 0;
        bool has_relocs = false;
    };
    struct Function {
        uint32_t offset = 0;  // in its section
        uint32_t size = 0;    // MIPS bytes
    };
    struct Reloc {
        uint32_t offset = 0;  // in its section
        uint32_t target_section = 0;
        uint32_t target_offset = 0;
        uint8_t type = 0;
    };
    struct HookedPatchFunction {
        uint16_t patch_section = 0;
        uint64_t function_number = 0;
        uint32_t section_rom = 0;
        uint32_t vram = 0;
        bool at_return = false;
        uint64_t hook_slot = 0;
    };
    std::vector<Section> sections;
    std::vector<Function> functions;
    std::vector<Reloc> relocations;
    std::vector<recomp_func_t*> host_functions;
    std::map<size_t, size_t> entry_hooks;   // function index -> hook slot
    std::map<size_t, size_t> return_hooks;  // function index -> hook slot
    std::vector<HookedPatchFunction> hooked_patch_functions;
};

// The recompiler's context for regenerating the set's functions from the code source (indexed by ROM
// address): sections "patch_section_N", functions "patch_function_N" with their words, and the
// relocations inside them as references to existing code.
zrv::recompiler::RecompContext build_patch_context(const BasePatchSet& set, std::span<const uint8_t> code);

}  // namespace recomp::mods
