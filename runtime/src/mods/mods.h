#pragma once
// The mod system's interface as the runtime calls it: the one mod context, folder scan, enable state,
// mod loading, the mod heap and the exports offered to mods. The runtime only reaches it through the
// glue in runtime/src/mod_glue.h, which holds the mod-context mutex around every call.
//
// Loading runs only for a game registered with a mod game id: it applies the one image patch, places
// code mods' sections from 0x81000000, links them, writes jumps over replaced base functions and
// regenerates hooked ones (mod_loading.cpp, mod_code_linking.cpp, hook_regeneration.cpp).
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <optional>
#include <thread>
#include <string>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "runtime/src/mods/config.h"
#include "runtime/src/mods/manifest.h"
#include "runtime/src/mods/mod_code_handle.h"
#include "runtime/src/mods/mod_heap.h"
#include "runtime/src/mods/mod_errors.h"
#include "n64os/src/concurrent_queue.h"
#include "runtime/src/recomp.h"

namespace recomp::mods {

using config::ConfigValue;

struct ModOpenErrorDetails {
    std::filesystem::path mod_path;
    ModOpenError error = ModOpenError::Good;
    std::string error_param;
};

struct ModLoadErrorDetails {
    std::string mod_id;
    ModLoadError error = ModLoadError::Good;
    std::string error_param;
};

struct ModSummary {
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    Version version;
    std::vector<std::string> authors;
    std::vector<Dependency> dependencies;
    bool runtime_toggleable = false;
    bool enabled_by_default = false;
    bool custom_gamemode = false;
};

// Mod ids, extensions and file names are keyed by their bytes.
struct Fnv1aHash {
    size_t operator()(const std::string& text) const;
    size_t operator()(const std::wstring& text) const;
};
template <typename Key, typename Value>
using HashMap = std::unordered_map<Key, Value, Fnv1aHash>;
using HashSet = std::unordered_set<std::string, Fnv1aHash>;

class ModContext;
struct ModHandle;

// One kind of file a mod may carry, found by its member name.
struct ModContentType {
    std::string content_filename;
    bool allow_runtime_toggle = false;
    void (*on_enabled)(ModContext&, const ModHandle&) = nullptr;
    void (*on_disabled)(ModContext&, const ModHandle&) = nullptr;
};

// An archive extension that marks a file in the mods folder as a mod.
struct ModContainerType {
    std::vector<size_t> content_types;
    bool requires_manifest = true;
};

// One opened mod. Members are destroyed in reverse order: the native libraries are unloaded before
// the code handle and the recompiler context go.
struct ModHandle {
    ModDescriptor manifest;
    config::Config config;
    std::unique_ptr<ModCodeHandle> code_handle;
    std::unique_ptr<zrv::recompiler::RecompContext> recompiler_context =
        std::make_unique<zrv::recompiler::RecompContext>();
    std::vector<uint32_t> section_load_addresses;  // by local section index, once loaded
    std::vector<size_t> content_types;
    std::vector<uint8_t> thumbnail;
    HashMap<std::string, size_t> exports_by_name;             // -> function index
    HashMap<std::string, recomp_func_t*> native_exports;      // found in the native libraries
    HashMap<std::string, size_t> events_by_name;              // -> local event index
    std::vector<DynamicLibrary> native_libraries;
    std::vector<size_t> game_indices;
    bool runtime_toggleable = false;

    bool get_export_function(const std::string& name, GenericFunction& out) const;
    bool get_global_event_index(const std::string& name, size_t& out) const;
};

// A base-game function that hooks ask for: its section, its address and which end the hook runs at.
struct HookDefinition {
    uint32_t section_rom = 0;
    uint32_t function_vram = 0;
    bool at_return = false;
    bool operator==(const HookDefinition&) const = default;
};
struct HookDefinitionHash {
    size_t operator()(const HookDefinition& d) const {
        return size_t(uint64_t(d.section_rom) << 32 | d.function_vram | uint64_t(d.at_return));
    }
};
// A hooked base-game function that no loaded mod replaces, so it is regenerated with its hook calls.
struct HookedBaseFunction {
    uint32_t section_rom = 0;
    uint32_t function_vram = 0;
    uint32_t at_return = 0;
    uint64_t hook_slot = 0;
};
// A host function's first bytes as they were before a mod replaced it.
struct ReplacedFunction {
    std::array<uint8_t, 16> original_code{};
    std::string mod_id;
};
// The first 12 bytes written over a replaced or regenerated host function: mov rax, target; jmp rax.
std::array<uint8_t, 12> replacement_jump(recomp_func_t* target);
using PatchedFunctions = std::unordered_map<recomp_func_t*, std::pair<uint16_t, uint64_t>>;
using SectionsByRom = std::unordered_map<uint32_t, uint16_t>;

// Requests to the thread that writes "mods.json" and the stored mod configurations.
struct ModConfigQueueSaveMod {
    std::string mod_id;
};
struct ModConfigQueueSave {};
struct ModConfigQueueEnd {};
struct ModConfigSetLatestGamemode {};
using ModConfigQueueItem =
    std::variant<ModConfigQueueSaveMod, ModConfigQueueSave, ModConfigQueueEnd, ModConfigSetLatestGamemode>;

// "mods.json" (or its ".bak"): false, changing nothing, when neither can be read as JSON.
bool load_mods_config(const std::filesystem::path& path, std::string& game_mode, HashSet& enabled,
                      std::vector<std::string>& order);
bool save_mods_config(const std::filesystem::path& path, const std::string& game_mode, const HashSet& enabled,
                      const std::vector<std::string>& order);

class ModContext {
public:
    ModContext();
    ~ModContext();
    ModContext(const ModContext&) = delete;
    ModContext& operator=(const ModContext&) = delete;

    void set_mods_config_path(const std::filesystem::path& path);
    void set_mod_config_folder(const std::filesystem::path& path);
    void register_mod_game(const std::string& mod_game_id);
    // False for an unknown content-type index, an extension holding ".", or one already registered.
    bool register_container_type(const std::string& extension, const std::vector<size_t>& content_types,
                                 bool requires_manifest);
    std::vector<ModOpenErrorDetails> scan_mod_folder(const std::filesystem::path& mods_folder);
    // Order and enable state from "mods.json". Saving starts here: a write before the file was read
    // would replace the user's state with an empty one, so earlier requests wait in the queue.
    void apply_mods_config();
    void set_mod_enabled(const std::string& mod_id, bool enabled, bool queue_save);
    void set_latest_game_mode(const std::string& game_mode_id);

    std::vector<ModSummary> list_mod_summaries(const std::string& mod_game_id) const;
    std::optional<ModSummary> find_mod_summary(const std::string& mod_id) const;
    bool is_mod_enabled(const std::string& mod_id) const;
    bool is_mod_auto_enabled(const std::string& mod_id) const;
    // 0 loaded in a high enough version, 1 not a declared dependency, 2 not loaded, 3 loaded too old.
    int is_dependency_met(size_t mod_index, const std::string& dependency_id) const;

    std::string get_mod_display_name(size_t mod_index) const;
    std::string get_mod_id(size_t mod_index) const;
    std::filesystem::path get_mod_path(size_t mod_index) const;
    Version get_mod_version(size_t mod_index) const;
    std::pair<std::string, std::string> get_mod_import(size_t mod_index, size_t import_index) const;
    ConfigValue get_mod_config_value(size_t mod_index, const std::string& option_id) const;

    // The per-mod step of load_mods: the minimum version check, then the content types' actions.
    ModLoadError load_mod(ModHandle& mod, std::string& detail);
    // The selection step of load_mods: the opened mod takes part in the next load.
    void add_loaded_mod(size_t mod_index) { loaded_mods_by_id_[opened_mods_[mod_index].manifest.mod_id] = mod_index; }

    // Loads the enabled mods of the game into game memory from first_address; bytes_used receives
    // the memory their sections took. An empty list: every selected mod is loaded.
    std::vector<ModLoadErrorDetails> load_mods(const GameEntry& game, const std::string& game_mode_id,
                                               uint8_t* rdram, uint32_t first_address, uint32_t& bytes_used);
    // Puts replaced base functions back and forgets hooks, events and the loaded set.
    void unload_mods();
    // Entries (error, details) for the mod's required dependencies that this load lacks or has too old.
    void check_dependencies(ModHandle& mod, std::vector<std::pair<ModLoadError, std::string>>& errors);
    size_t num_events() const { return num_events_; }
    size_t loaded_game_index() const { return loaded_game_index_; }

    // The open sequence: picks the handle for the path, reads the manifest and configuration, refuses
    // duplicates and mods of other games, and adds the mod. content_types empty means all of them.
    ModOpenError open_mod_from_path(const std::filesystem::path& path, std::string& detail,
                                    const std::vector<size_t>& content_types, bool requires_manifest);
    // The same for an archive held in memory; the bytes must outlive the context's mods.
    ModOpenError open_mod_from_memory(const uint8_t* data, size_t size, std::string& detail,
                                      const std::vector<size_t>& content_types, bool requires_manifest);
    size_t num_opened_mods() const { return opened_mods_.size(); }
    const std::vector<uint8_t>& get_mod_thumbnail(size_t mod_index) const;
    const std::vector<size_t>& get_mod_content_types(size_t mod_index) const;
    ModHandle& get_opened_mod(size_t mod_index) { return opened_mods_[mod_index]; }
    // The sort key of a mod's hooks and event callbacks.
    size_t get_mod_order_position(size_t mod_index) const { return mod_order_lookup_[mod_index]; }

private:
    // The three code steps of load_mods, per code mod.
    CodeModLoadError load_mod_symbols(uint8_t* rdram, const SectionsByRom& sections_by_rom, ModHandle& mod,
                                      uint32_t load_address, bool hooks_available, uint32_t& size_used,
                                      std::string& details);
    CodeModLoadError create_mod_code_handle(ModHandle& mod, uint32_t base_event_index, std::string& details);
    CodeModLoadError load_mod_code(ModHandle& mod, size_t mod_index, const PatchedFunctions& patched,
                                   std::string& details);
    // Regenerates the hooked base functions from the source bytes (a cartridge image) and points their
    // host entries at the new code.
    std::vector<ModLoadErrorDetails> regenerate_with_hooks(const std::vector<HookedBaseFunction>& hooked,
                                                           const SectionsByRom& sections_by_rom,
                                                           const PatchedFunctions& patched,
                                                           std::span<const uint8_t> source);
    ModOpenError open_mod(ModDescriptor& descriptor, std::string& detail, const std::vector<size_t>& content_types,
                          bool requires_manifest);
    void add_opened_mod(ModDescriptor&& descriptor, config::Config&& config, std::vector<size_t>&& game_indices,
                        std::vector<size_t>&& content_types, std::vector<uint8_t>&& thumbnail);
    void clear_opened_mods();
    ModSummary summarize(const ModHandle& mod) const;
    HashSet auto_enabled_closure(const std::vector<std::string>& roots) const;
    void post(ModConfigQueueItem item);
    void start_save_thread();
    void stop_save_thread();
    void save_thread_loop();
    // Loading a mod that carries code queues it for code loading.
    static void on_code_content_enabled(ModContext& context, const ModHandle& mod);

    std::vector<ModContentType> content_types_;
    HashMap<std::string, ModContainerType> container_types_;
    HashMap<std::string, size_t> mod_game_ids_;
    std::vector<ModHandle> opened_mods_;
    HashMap<std::string, size_t> opened_mods_by_id_;
    HashMap<std::wstring, size_t> opened_mods_by_filename_;
    std::vector<size_t> mod_order_;
    std::vector<size_t> mod_order_lookup_;
    mutable std::mutex mod_state_mutex_;
    mutable std::mutex mod_config_mutex_;  // after mod_state_mutex_ when both are held
    HashSet opened_mod_ids_;
    HashSet enabled_mods_;
    HashSet auto_enabled_mods_;
    size_t code_content_type_ = 0;
    size_t rom_patch_content_type_ = 0;
    HashMap<std::string, size_t> loaded_mods_by_id_;
    std::vector<size_t> loaded_code_mods_;
    size_t loaded_game_index_ = size_t(-1);
    std::unordered_map<recomp_func_t*, ReplacedFunction> replaced_functions_;
    std::unique_ptr<ModCodeHandle> regenerated_code_handle_;
    std::unique_ptr<ModCodeHandle> regenerated_patch_code_handle_;
    std::unordered_map<HookDefinition, size_t, HookDefinitionHash> hook_slots_by_definition_;
    std::vector<bool> processed_hook_slots_;
    std::vector<zrv::recompiler::jit::HookTrampoline> hook_trampolines_;
    size_t num_events_ = 0;
    std::filesystem::path mods_config_path_;  // under mod_state_mutex_ once saving runs
    std::filesystem::path mod_config_directory_;
    std::string latest_game_mode_;  // under mod_state_mutex_
    bool latest_game_mode_chosen_ = false;
    moodycamel::BlockingConcurrentQueue<ModConfigQueueItem> mod_config_queue_{192};
    std::thread mod_config_thread_;  // last: it uses everything above
};

struct BasePatchSet;
// The hooked functions (sorted by section ROM, then address) as a set to regenerate; a non-empty
// result names the first function that cannot be hooked.
std::vector<ModLoadErrorDetails> build_base_patch_set(const std::vector<HookedBaseFunction>& hooked,
                                                      const SectionsByRom& sections_by_rom,
                                                      const PatchedFunctions& patched, BasePatchSet& set);
// The set's functions recompiled from `code` with their hook calls, their host entries redirected to
// the new code; null when that fails.
std::unique_ptr<ModCodeHandle> regenerate_base_functions(const BasePatchSet& set, std::span<const uint8_t> code);

// Options of the MIPS decoder used by the mod code recompiler.
void configure_mips_decoder();

void register_heap_exports();
void register_config_exports();
void register_hook_exports();

}  // namespace recomp::mods
