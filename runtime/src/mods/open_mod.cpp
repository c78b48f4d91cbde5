// Turning a path (or archive bytes) into an opened mod.
#include <cstdio>
#include <memory>
#include <system_error>

#include "runtime/src/mods/bounded_json.h"
#include "runtime/src/mods/mod_file_handles.h"
#include "runtime/src/mods/mods.h"

namespace recomp::mods {

namespace fs = std::filesystem;

namespace {

// Every mod's thumbnail is kept for the whole run, so it is held to the size of a large picture.
constexpr uint64_t kMaxThumbnailBytes = 8u << 20;

// "thumb.dds", else "thumb.png"; empty when neither reads. A thumbnail that is present but refused is
// told in the log, and the mod opens without it.
std::vector<uint8_t> read_thumbnail(ModFileHandle& handle, const std::string& mod_id) {
    // Shared by both attempts. After a failed read its contents are not relied on, which is why
    // the fallthrough returns a new empty vector.
    std::vector<uint8_t> bytes;
    for (const char* name : {"thumb.dds", "thumb.png"}) {
        // The limit, 8u << 20, is 8,388,608 bytes, the "8 MB" of the message below. A refused
        // "thumb.dds" does not end the search: "thumb.png" is still tried.
        const MemberRead read = handle.read_member(name, kMaxThumbnailBytes, bytes);
        if (read == MemberRead::Ok) return bytes;
        // Only a thumbnail that exists but cannot be used is logged; an absent one is normal and
        // passes without a message.
        if (read == MemberRead::TooLarge) {
            std::fprintf(stderr, "[mods] %s de %s ignorada: maior que 8 MB\n", name, mod_id.c_str());
        } else if (read == MemberRead::Unreadable) {
            std::fprintf(stderr, "[mods] %s de %s ignorada: ilegível\n", name, mod_id.c_str());
        }
    }
    std::fflush(stderr);
    return {};
}

}  // namespace

ModOpenError ModContext::open_mod_from_path(const fs::path& path, std::string& detail,
                                            const std::vector<size_t>& content_types, bool requires_manifest) {
    ModDescriptor descriptor;
    descriptor.mod_root_path = path;
    detail.clear();
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone is not reported as
    // ModNotFound; it fails at one of the checks below instead.
    if (!fs::exists(fs::symlink_status(path, ec))) return ModOpenError::ModNotFound;
    fs::file_status status = fs::status(path, ec);
    if (ec) return ModOpenError::ReadError;
    // The handle constructors report failure through this variable, so it must be checked before
    // open_mod reads from the handle.
    ModOpenError error = ModOpenError::Good;
    if (fs::is_regular_file(status)) {
        descriptor.file_handle = std::make_unique<ZipModFileHandle>(path, error);
    } else if (fs::is_directory(status)) {
        descriptor.file_handle = std::make_unique<LooseModFileHandle>(path, error);
    } else {
        return ModOpenError::NotFileOrFolder;
    }
    if (error != ModOpenError::Good) return error;
    return open_mod(descriptor, detail, content_types, requires_manifest);
}

// No path is set here, so mod_root_path stays empty. Without a manifest the default id, taken from
// that path, is empty as well.
ModOpenError ModContext::open_mod_from_memory(const uint8_t* data, size_t size, std::string& detail,
                                              const std::vector<size_t>& content_types, bool requires_manifest) {
    ModDescriptor descriptor;
    detail.clear();
    ModOpenError error = ModOpenError::Good;
    descriptor.file_handle = std::make_unique<ZipModFileHandle>(data, size, error);
    if (error != ModOpenError::Good) return error;
    return open_mod(descriptor, detail, content_types, requires_manifest);
}

// Runs every check that can refuse the mod before add_opened_mod, so a refused mod is never added
// to the opened ones. On success the descriptor has been moved from, and the caller must not use
// its contents.
ModOpenError ModContext::open_mod(ModDescriptor& descriptor, std::string& detail,
                                  const std::vector<size_t>& content_types, bool requires_manifest) {
    config::Config config;
    std::vector<uint8_t> manifest;
    const MemberRead manifest_read = descriptor.file_handle->read_member("mod.json", kMaxJsonBytes, manifest);
    if (manifest_read == MemberRead::Ok) {
        ModOpenError error = parse_mod_manifest(descriptor, manifest, detail, config);
        if (error != ModOpenError::Good) return error;
    } else if (manifest_read == MemberRead::TooLarge) {
        // The size limit stops the read before parsing begins, yet it is reported as a parse
        // failure, with the same text the JSON reader uses for that refusal.
        detail = json_refusal_text(JsonRefusal::TooLarge);
        return ModOpenError::ManifestParseFailed;
    } else if (manifest_read == MemberRead::Unreadable) {
        detail = "mod.json ilegível";
        return ModOpenError::ReadError;
    } else if (requires_manifest) {
        // What remains is an archive or folder with no "mod.json"; the caller decides whether that
        // is acceptable.
        return ModOpenError::MissingManifest;
    } else {
        // Builds a fresh descriptor and carries over only the path and the file handle. After
        // these moves the path must be read from `defaults`, as the id below does.
        ModDescriptor defaults;
        defaults.mod_root_path = std::move(descriptor.mod_root_path);
        defaults.file_handle = std::move(descriptor.file_handle);
        // Lists every registered game, so a mod without a manifest cannot fail the game check
        // further down.
        for (const auto& [game_id, index] : mod_game_ids_) defaults.game_ids.push_back(game_id);
        // stem() drops only the last extension: "mods/pack.v2.zip" becomes "pack.v2". Two such
        // mods with the same stem in different folders therefore collide as duplicates.
        defaults.mod_id = defaults.mod_root_path.stem().string();
        defaults.display_name = defaults.mod_id;
        defaults.authors = {"Unknown"};
        defaults.minimum_recomp_version = Version{0, 0, 0, {}};
        defaults.version = Version{0, 0, 0, {}};
        descriptor = std::move(defaults);
    }

    // The id stays seen even when a later step refuses the mod.
    if (!opened_mod_ids_.insert(descriptor.mod_id).second) {
        detail = descriptor.mod_id;
        return ModOpenError::DuplicateMod;
    }

    std::vector<size_t> game_indices;
    // A single unknown game refuses the whole mod, even if the others are known, and `detail`
    // names the first one not found.
    for (const std::string& game_id : descriptor.game_ids) {
        auto it = mod_game_ids_.find(game_id);
        if (it == mod_game_ids_.end()) {
            detail = game_id;
            return ModOpenError::DifferentGame;
        }
        game_indices.push_back(it->second);
    }

    std::vector<size_t> present;
    auto test_content = [&](size_t index) {
        if (descriptor.file_handle->file_exists(content_types_[index].content_filename)) present.push_back(index);
    };
    // An empty list means no restriction, so every registered content type is tested; otherwise
    // only the given indices are, and they must be valid positions in content_types_. Finding no
    // content is not an error: the mod opens with `present` empty.
    if (content_types.empty()) {
        for (size_t i = 0; i < content_types_.size(); ++i) test_content(i);
    } else {
        for (size_t index : content_types) test_content(index);
    }

    // The identity comes from the descriptor before stored values are read, so the config carries
    // an id and version even when nothing was stored.
    config.set_id(descriptor.mod_id);
    config.set_mod_version(mod_version_to_string(descriptor.version));
    // A missing, unreadable or foreign stored file leaves the defaults.
    config::parse_mod_config_storage(descriptor.mod_id, config);

    // Read in its own statement because the next call moves the descriptor away, and the file
    // handle goes with it.
    std::vector<uint8_t> thumbnail = read_thumbnail(*descriptor.file_handle, descriptor.mod_id);

    add_opened_mod(std::move(descriptor), std::move(config), std::move(game_indices), std::move(present),
                   std::move(thumbnail));
    return ModOpenError::Good;
}

}  // namespace recomp::mods
