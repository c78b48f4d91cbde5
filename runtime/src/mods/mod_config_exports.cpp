// The configuration, version, dependency, save-file and path functions offered to mods. Each runs on
// the game thread of the calling mod's code and reaches the mod context only through the runtime's
// locked forwarders.
#include <cmath>
#include <filesystem>
#include <system_error>

#include "n64os/src/host/paths.h"
#include "runtime/src/exports.h"
#include "runtime/src/game_string.h"
#include "runtime/src/mod_glue.h"
#include "runtime/src/mods/mod_exports.h"
#include "runtime/src/mods/mods.h"
#include "runtime/src/save.h"

namespace recomp::mods {

namespace {

// The option name is read from the game address in r4, while mod_index arrives as a separate host
// parameter. An index out of range comes back from ModContext::get_mod_config_value as
// std::monostate, which the getters below turn into a result of 0.
ConfigValue option_value(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index) {
    return locked_get_mod_config_value(mod_index, read_rdram_string(rdram, static_cast<uint32_t>(ctx->r4)));
}

void recomp_get_config_u32(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index) {
    return_config_u32(ctx, option_value(rdram, ctx, mod_index));
}

void recomp_get_config_double(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index) {
    return_config_double(ctx, option_value(rdram, ctx, mod_index));
}

// A block is allocated only for the string alternative; a number, enum, bool or unset option gives
// 0. The mod owns the block and hands it back through recomp_free_config_string.
void recomp_get_config_string(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index) {
    const ConfigValue value = option_value(rdram, ctx, mod_index);
    if (const std::string* text = std::get_if<std::string>(&value)) return return_heap_string(rdram, ctx, *text);
    ctx->r2 = 0;
}

// Address 0 is accepted and ignored, because the string getter returns it both for an option that
// is not text and for a full heap. Other addresses go to recomp_heap_free, which releases only a
// block in use; its result is not passed on to the mod.
void recomp_free_config_string(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t address = static_cast<uint32_t>(ctx->r4);
    if (address != 0) recomp_heap_free(rdram, rdram + mem_offset(address));
}

// The three numbers go to the game addresses in r4, r5 and r6, so the mod must pass three writable
// words; r2 is left as it was.
void recomp_get_mod_version(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index) {
    const Version version = locked_get_mod_version(mod_index);
    store_u32(rdram, static_cast<uint32_t>(ctx->r4), uint32_t(version.major));
    store_u32(rdram, static_cast<uint32_t>(ctx->r5), uint32_t(version.minor));
    store_u32(rdram, static_cast<uint32_t>(ctx->r6), uint32_t(version.patch));
}

void recomp_change_save_file(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index) {
    const std::string name = read_rdram_string(rdram, static_cast<uint32_t>(ctx->r4));
    change_save_file(locked_get_mod_id(mod_index), name);
}

// Generated mod code cannot be unwound through, so a path that cannot be made absolute gives 0.
void return_absolute_path(uint8_t* rdram, CpuContext* ctx, const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        ctx->r2 = 0;
        return;
    }
    return_heap_string(rdram, ctx, n64os::host::path_utf8(absolute));
}

void recomp_get_save_file_path(uint8_t* rdram, CpuContext* ctx) {
    return_absolute_path(rdram, ctx, get_save_file_path());
}

void recomp_get_mod_folder_path(uint8_t* rdram, CpuContext* ctx) {
    return_absolute_path(rdram, ctx, get_mods_folder_path());
}

void recomp_get_mod_file_path(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index) {
    return_absolute_path(rdram, ctx, locked_get_mod_path(mod_index));
}

void recomp_is_dependency_met(uint8_t* rdram, CpuContext* ctx, uint64_t mod_index) {
    const std::string id = read_rdram_string(rdram, static_cast<uint32_t>(ctx->r4));
    // The code of ModContext::is_dependency_met is handed on as a number, in which 0 is the
    // positive answer and 1 to 3 say why not.
    ctx->r2 = sign_extend(uint32_t(locked_is_dependency_met(mod_index, id)));
}

}  // namespace

std::string read_rdram_string(const uint8_t* rdram, uint32_t address) {
    return load_game_string(rdram, address, kGameMemoryCommit);
}

void return_heap_string(uint8_t* rdram, CpuContext* ctx, const std::string& text) {
    // The extra 16 bytes keep room for the NUL when the length is itself a multiple of 16: 15
    // characters take 16 bytes, 16 take 32. An empty text still takes 16, so the mod gets a real
    // address and can tell it from the 0 of a failed allocation.
    void* block = recomp_heap_alloc(rdram, (text.size() & ~size_t(15)) + 16);
    if (block == nullptr) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t address = uint32_t(static_cast<uint8_t*>(block) - rdram) + kGameMemoryBase;
    for (size_t i = 0; i < text.size(); ++i) store_u8(rdram, address + uint32_t(i), uint8_t(text[i]));
    store_u8(rdram, address + uint32_t(text.size()), 0);
    ctx->r2 = sign_extend(address);
}

void return_config_u32(CpuContext* ctx, const ConfigValue& value) {
    if (const bool* b = std::get_if<bool>(&value)) {
        ctx->r2 = *b ? 1 : 0;
    } else if (const uint32_t* u = std::get_if<uint32_t>(&value)) {
        ctx->r2 = sign_extend(*u);
    } else if (const double* d = std::get_if<double>(&value)) {
        // The clamp comes before the cast because converting a double outside the int32_t range is
        // undefined. NaN needs its own test: fmin returns the other operand for it, which would
        // make it 2147483647. As an example, -2.7 becomes -2 and leaves r2 as 0xFFFFFFFFFFFFFFFE,
        // while 3e9 becomes 2147483647.
        const double t = std::isnan(*d) ? 0.0 : std::trunc(std::fmax(-2147483648.0, std::fmin(2147483647.0, *d)));
        ctx->r2 = sign_extend(uint32_t(int32_t(t)));
    } else {
        ctx->r2 = 0;
    }
}

void return_config_double(CpuContext* ctx, const ConfigValue& value) {
    if (const double* d = std::get_if<double>(&value)) ctx->f0.d = *d;
    else if (const uint32_t* u = std::get_if<uint32_t>(&value)) ctx->f0.d = double(*u);
    else if (const bool* b = std::get_if<bool>(&value)) ctx->f0.d = *b ? 1.0 : 0.0;
    else ctx->f0.u64 = 0;
}

// Functions that take mod_index must be registered through register_ext_base_export and the others
// through register_base_export; a function that gains or loses that parameter has to change its
// registration too.
void register_config_exports() {
    register_ext_base_export("recomp_get_config_u32", recomp_get_config_u32);
    register_ext_base_export("recomp_get_config_double", recomp_get_config_double);
    register_ext_base_export("recomp_get_config_string", recomp_get_config_string);
    register_base_export("recomp_free_config_string", recomp_free_config_string);
    register_ext_base_export("recomp_get_mod_version", recomp_get_mod_version);
    register_ext_base_export("recomp_change_save_file", recomp_change_save_file);
    register_base_export("recomp_get_save_file_path", recomp_get_save_file_path);
    register_base_export("recomp_get_mod_folder_path", recomp_get_mod_folder_path);
    register_ext_base_export("recomp_get_mod_file_path", recomp_get_mod_file_path);
    register_ext_base_export("recomp_is_dependency_met", recomp_is_dependency_met);
}

}  // namespace recomp::mods
