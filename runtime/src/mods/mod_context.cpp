// The mod context: content and container types, the registered mod games, the scan of the mods folder
// and the opened mods with their lookup tables.
#include <cstdio>
#include <system_error>

#include "runtime/src/mods/mods.h"

namespace recomp::mods {

namespace fs = std::filesystem;

namespace {

// 64-bit FNV-1a over the bytes of the characters, not over the characters: each byte is XORed in
// before the multiplication. A wide character therefore takes sizeof(wchar_t) steps, and the same
// text hashes differently as string and as wstring. An empty text gives the starting constant.
template <typename Char>
size_t fnv1a(const Char* text, size_t length) {
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    for (size_t i = 0; i < length * sizeof(Char); ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return size_t(hash);
}

}  // namespace

// Content callback for mod code: queues the mod's index for code loading, in the order of the
// calls. The mod must already be in loaded_mods_by_id_ when its callbacks run, otherwise it is
// passed over without an error.
void ModContext::on_code_content_enabled(ModContext& context, const ModHandle& mod) {
    auto it = context.loaded_mods_by_id_.find(mod.manifest.mod_id);
    if (it != context.loaded_mods_by_id_.end()) context.loaded_code_mods_.push_back(it->second);
}

size_t Fnv1aHash::operator()(const std::string& text) const { return fnv1a(text.data(), text.size()); }
size_t Fnv1aHash::operator()(const std::wstring& text) const { return fnv1a(text.data(), text.size()); }

ModContext::ModContext() {
    // The size before each push_back is the index the new entry will get, so code becomes type 0
    // and the ROM patch type 1. Both refuse runtime toggling, which add_opened_mod extends to a
    // whole mod that contains either.
    code_content_type_ = content_types_.size();
    content_types_.push_back({"mod_syms.bin", false, on_code_content_enabled, nullptr});
    rom_patch_content_type_ = content_types_.size();
    content_types_.push_back({"patch.bps", false, nullptr, nullptr});
    register_container_type("zrm", {}, true);
}

// The save thread is stopped in the destructor body, before the members it works with are
// destroyed.
ModContext::~ModContext() { stop_save_thread(); }

void ModContext::set_mods_config_path(const fs::path& path) {
    std::lock_guard lock(mod_state_mutex_);
    mods_config_path_ = path;
}
void ModContext::set_mod_config_folder(const fs::path& path) { mod_config_directory_ = path; }

// Games are numbered 0, 1, 2 in order of registration, and the game_indices of a mod refer to
// these numbers. Registering an id again keeps its first number.
void ModContext::register_mod_game(const std::string& mod_game_id) {
    mod_game_ids_.emplace(mod_game_id, mod_game_ids_.size());
}

// Content types must be registered before a container that names them. The extension is given
// without a dot and stored with one, since path::extension() includes it: "zrm" is found as
// ".zrm". An inner dot is refused because path::extension() yields just the last part, so "a.b"
// could never match. A second registration of an extension returns false and leaves the first in
// place.
bool ModContext::register_container_type(const std::string& extension, const std::vector<size_t>& content_types,
                                         bool requires_manifest) {
    for (size_t index : content_types) {
        if (index >= content_types_.size()) return false;
    }
    if (extension.find('.') != std::string::npos) return false;
    return container_types_.emplace("." + extension, ModContainerType{content_types, requires_manifest}).second;
}

// These containers refer to each other by index or id, so they are emptied together under one
// lock; an index kept from before this call no longer names a mod.
void ModContext::clear_opened_mods() {
    std::lock_guard lock(mod_state_mutex_);
    opened_mods_by_filename_.clear();
    opened_mods_by_id_.clear();
    opened_mods_.clear();
    mod_order_.clear();
    mod_order_lookup_.clear();
    opened_mod_ids_.clear();
    enabled_mods_.clear();
    auto_enabled_mods_.clear();
}

void ModContext::add_opened_mod(ModDescriptor&& descriptor, config::Config&& config,
                                std::vector<size_t>&& game_indices, std::vector<size_t>&& content_types,
                                std::vector<uint8_t>&& thumbnail) {
    std::lock_guard lock(mod_state_mutex_);
    size_t index = opened_mods_.size();
    bool toggleable = true;
    // A single content type that refuses runtime toggling makes the whole mod refuse it; a mod
    // without content types stays toggleable.
    for (size_t type : content_types) toggleable = toggleable && content_types_[type].allow_runtime_toggle;
    // Both lookups read the descriptor before it is moved into the handle below. A key that is
    // already present keeps pointing at the earlier mod.
    opened_mods_by_id_.emplace(descriptor.mod_id, index);
    opened_mods_by_filename_.emplace(descriptor.mod_root_path.filename().wstring(), index);
    ModHandle mod;
    mod.manifest = std::move(descriptor);
    mod.config = std::move(config);
    mod.game_indices = std::move(game_indices);
    mod.content_types = std::move(content_types);
    mod.thumbnail = std::move(thumbnail);
    mod.runtime_toggleable = toggleable;
    opened_mods_.push_back(std::move(mod));
    // mod_order_ maps position to mod index and mod_order_lookup_ maps index to position; each
    // must stay the inverse of the other. A new mod goes last, so its position is the size before
    // the push.
    mod_order_lookup_.push_back(mod_order_.size());
    mod_order_.push_back(index);
}

// Forgets the mods opened earlier, then tries each entry of the folder and returns only the
// failures; the mods that open are left in the context. Files with an unregistered extension are
// skipped and not counted as errors. A folder that cannot be listed gives an empty result, and an
// error while advancing ends the scan with what was gathered so far.
std::vector<ModOpenErrorDetails> ModContext::scan_mod_folder(const fs::path& mods_folder) {
    clear_opened_mods();
    std::vector<ModOpenErrorDetails> errors;
    std::error_code ec;
    fs::directory_iterator it(mods_folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        // One entry whose status cannot be read (a dangling link, no permission) fails alone.
        std::error_code status_ec;
        fs::file_status status = it->status(status_ec);
        if (status_ec) {
            errors.push_back({path, ModOpenError::ReadError, {}});
            continue;
        }
        std::vector<size_t> content_types;
        // A plain folder keeps these defaults: no content types implied by a container, and a
        // manifest required.
        bool requires_manifest = true;
        if (fs::is_regular_file(status)) {
            auto container = container_types_.find(path.extension().string());
            if (container == container_types_.end()) {
                std::printf("Skipping non-mod %ls%ls\n", path.stem().wstring().c_str(),
                            path.extension().wstring().c_str());
                continue;
            }
            content_types = container->second.content_types;
            requires_manifest = container->second.requires_manifest;
        } else if (!fs::is_directory(status)) {
            std::printf("Skipping non-mod %ls%ls\n", path.stem().wstring().c_str(), path.extension().wstring().c_str());
            continue;
        }
        std::printf("Opening mod %ls\n", path.stem().wstring().c_str());
        // Flushed before the mod is opened, so its name is already out if opening it ends the
        // process.
        std::fflush(stdout);
        std::string detail;
        ModOpenError error = open_mod_from_path(path, detail, content_types, requires_manifest);
        if (error != ModOpenError::Good) errors.push_back({path, error, detail});
    }
    std::fflush(stdout);
    return errors;
}

ModSummary ModContext::summarize(const ModHandle& mod) const {
    const ModDescriptor& m = mod.manifest;
    return ModSummary{m.mod_id,  m.display_name,         m.description,        m.short_description,
                      m.version, m.authors,              m.dependencies,       mod.runtime_toggleable,
                      m.enabled_by_default, m.custom_gamemode};
}

// An empty game id lists the mods of all games, while an unknown one lists none. The result
// follows mod_order_, not the order of opening, and holds copies.
std::vector<ModSummary> ModContext::list_mod_summaries(const std::string& mod_game_id) const {
    std::vector<ModSummary> summaries;
    size_t game_index = 0;
    if (!mod_game_id.empty()) {
        auto it = mod_game_ids_.find(mod_game_id);
        if (it == mod_game_ids_.end()) return summaries;
        game_index = it->second;
    }
    for (size_t index : mod_order_) {
        const ModHandle& mod = opened_mods_[index];
        if (!mod_game_id.empty()) {
            bool for_game = false;
            for (size_t g : mod.game_indices) for_game = for_game || g == game_index;
            if (!for_game) continue;
        }
        summaries.push_back(summarize(mod));
    }
    return summaries;
}

std::optional<ModSummary> ModContext::find_mod_summary(const std::string& mod_id) const {
    auto it = opened_mods_by_id_.find(mod_id);
    if (it == opened_mods_by_id_.end()) return std::nullopt;
    return summarize(opened_mods_[it->second]);
}

// A mod can be in both sets, when it was enabled itself and another enabled mod needs it.
bool ModContext::is_mod_enabled(const std::string& mod_id) const { return enabled_mods_.count(mod_id) != 0; }
bool ModContext::is_mod_auto_enabled(const std::string& mod_id) const {
    return auto_enabled_mods_.count(mod_id) != 0;
}

// The index must belong to an opened mod: this getter and its neighbours do not check it, except
// get_mod_config_value.
std::string ModContext::get_mod_display_name(size_t mod_index) const {
    return opened_mods_[mod_index].manifest.display_name;
}
std::string ModContext::get_mod_id(size_t mod_index) const { return opened_mods_[mod_index].manifest.mod_id; }
fs::path ModContext::get_mod_path(size_t mod_index) const { return opened_mods_[mod_index].manifest.mod_root_path; }
Version ModContext::get_mod_version(size_t mod_index) const { return opened_mods_[mod_index].manifest.version; }
ConfigValue ModContext::get_mod_config_value(size_t mod_index, const std::string& option_id) const {
    // Option values have their own mutex, separate from the one for order and enabled state. The
    // result is built before the lock is released.
    std::lock_guard lock(mod_config_mutex_);
    if (mod_index >= opened_mods_.size()) return std::monostate{};
    return opened_mods_[mod_index].config.get_option_value(option_id);
}
// The reference points into opened_mods_, so it must not be kept across add_opened_mod, which can
// move the handles, or clear_opened_mods.
const std::vector<uint8_t>& ModContext::get_mod_thumbnail(size_t mod_index) const {
    return opened_mods_[mod_index].thumbnail;
}
const std::vector<size_t>& ModContext::get_mod_content_types(size_t mod_index) const {
    return opened_mods_[mod_index].content_types;
}

}  // namespace recomp::mods
