#pragma once
// A test game for mod loading: mod game id "zrvtest", a small cartridge image, and a code table of
// three host functions at 0x80000400 (F), 0x80000410 (G) and 0x80000420 (H, a runtime replacement of
// MIPS size 0) whose MIPS words stand in the image at 0x1000. Mods are written as ".zrm" archives
// into a temporary mods folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <fstream>
#include <functional>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "n64os/src/host/paths.h"
#include "runtime/src/exports.h"
#include "runtime/src/mods/mods.h"
#include "runtime/src/overlays.h"
#include "runtime/src/recomp.h"
#include "runtime/src/rom.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/mod_symbols_writer.h"
#include "tests/kit/temp_folder.h"
#include "tests/kit/zip_writer.h"
#include "tests/recompiler/mips_test_code.h"

namespace zrv::test::mod_loading {

namespace fs = std::filesystem;
using namespace zrv::test::mips_code;
using nlohmann::json;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using zrv::test::Call;
using zrv::test::GameMemory;
using zrv::test::TempFolder;
using recomp::mods::CodeModLoadError;
using recomp::mods::ModLoadError;
using recomp::mods::ModLoadErrorDetails;

constexpr uint32_t kCodeRom = 0x1000;
constexpr uint32_t kF = 0x80000400u, kG = 0x80000410u, kH = 0x80000420u;
constexpr uint32_t kHookMark = 0x80300000u;  // where the test hook writes

// Each host function owns its first 16 bytes and differs from the others, so nothing folds them.
__attribute__((noinline, aligned(16))) inline void test_base_f(uint8_t*, recomp::CpuContext* ctx) { ctx->r2 = 1; }
__attribute__((noinline, aligned(16))) inline void test_base_g(uint8_t*, recomp::CpuContext* ctx) { ctx->r2 = 2 + ctx->r4 * 0; }
__attribute__((noinline, aligned(16))) inline void test_base_h(uint8_t*, recomp::CpuContext* ctx) { ctx->r2 = 3 - ctx->r5 * 0; }

// Big-endian words into a byte image.
inline void put_words(std::vector<uint8_t>& image, size_t offset, const std::vector<uint32_t>& words) {
    if (image.size() < offset + 4 * words.size()) image.resize(offset + 4 * words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        for (int b = 0; b < 4; ++b) image[offset + 4 * i + b] = uint8_t(words[i] >> (24 - 8 * b));
    }
}

// G as the image holds it: return 7.
inline std::vector<uint32_t> image_g_words() { return {addiu(v0, zero, 7), jr(ra), nop(), nop()}; }

struct TestGame {
    std::array<recomp::FuncEntry, 3> funcs{{{test_base_f, 0x00, 0x10}, {test_base_g, 0x10, 0x10}, {test_base_h, 0x20, 0}}};
    recomp::SectionTableEntry section{kCodeRom, kF, 0x30, funcs.data(), funcs.size(), nullptr, 0, 0};
    const int32_t overlay_table[1] = {-1};
    recomp::GameEntry entry;

    TestGame() {
        recomp::register_overlays(&section, 1, 1, overlay_table, 1);
        recomp::init_overlays();
        recomp::load_overlays(kCodeRom, int32_t(kF), section.size);
        std::vector<uint8_t> image(0x2000);
        put_words(image, kCodeRom, {addiu(v0, zero, 1), jr(ra), nop(), nop()});
        put_words(image, kCodeRom + 0x10, image_g_words());
        recomp::set_rom_contents(std::move(image));
        entry.mod_game_id = "zrvtest";
        entry.game_id = "zrvtest";
        recomp::set_project_version({1, 0, 0, {}});
        recomp::mods::configure_mips_decoder();
    }
};

// One mod archive's members.
struct ModFiles {
    json manifest;
    std::optional<ModSymbolsWriter> symbols;
    std::optional<std::vector<uint8_t>> binary;
    std::optional<std::vector<uint8_t>> patch;
    std::string file_name;  // default: the id + ".zrm"

    ModFiles(const std::string& id, const std::string& display_name = {}) {
        manifest = {{"game_id", "zrvtest"},  {"id", id},      {"display_name", display_name.empty() ? id : display_name},
                    {"version", "1.0.0"},     {"authors", {"T"}}, {"minimum_recomp_version", "0.1.0"}};
    }
};

// A context with the test game registered and mods opened, in the given order, from a temp folder.
struct ModLoading {
    GameMemory memory;
    TestGame game;
    TempFolder folder;
    recomp::mods::ModContext context;

    ModLoading() {
        fs::create_directories(folder.path() / "mods");
        context.register_mod_game("zrvtest");
        context.register_mod_game("othergame");
    }
    uint8_t* rdram() const { return memory.rdram(); }

    void open(const ModFiles& mod, bool enable = true) {
        std::vector<ZipMember> members{{"mod.json", bytes_of(mod.manifest.dump())}};
        if (mod.symbols) members.push_back({"mod_syms.bin", mod.symbols->bytes()});
        if (mod.binary) members.push_back({"mod_binary.bin", *mod.binary});
        if (mod.patch) members.push_back({"patch.bps", *mod.patch});
        const std::string id = mod.manifest["id"];
        const fs::path path = folder.path() / "mods" / n64os::host::u8path(mod.file_name.empty() ? id + ".zrm" : mod.file_name);
        const std::vector<uint8_t> zip = make_zip(members);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), std::streamsize(zip.size()));
        std::string detail;
        ASSERT_EQ(context.open_mod_from_path(path, detail, {}, true), recomp::mods::ModOpenError::Good) << detail;
        if (enable) context.set_mod_enabled(id, true, false);
    }

    std::vector<ModLoadErrorDetails> load(uint32_t& used, const std::string& game_mode = {}) {
        return context.load_mods(game.entry, game_mode, rdram(), 0x81000000u, used);
    }
    std::vector<ModLoadErrorDetails> load() {
        uint32_t used = 0;
        return load(used);
    }
};

// A code mod of one section holding one function (`words`) at 0x80100000, image offset 0.
inline ModFiles one_function_mod(const std::string& id, const std::vector<uint32_t>& words) {
    ModFiles mod(id);
    mod.symbols.emplace();
    ModSymbolsWriter::Section s;
    s.vram = 0x80100000u;
    s.size = uint32_t(words.size() * 4);
    s.functions = {{0, s.size}};
    mod.symbols->sections = {s};
    mod.binary.emplace();
    put_words(*mod.binary, 0, words);
    return mod;
}

// The dependency record of a symbol file: its name.
inline std::array<uint32_t, 3> dependency_record(ModSymbolsWriter& w, const std::string& name) {
    const auto [start, size] = w.name(name);
    return {0, start, size};
}

inline std::string code_failure(CodeModLoadError error, const std::string& details = {}) {
    std::string text = recomp::mods::code_mod_load_error_to_string(error);
    return details.empty() ? text : text + ":" + details;
}

}  // namespace zrv::test::mod_loading
