#pragma once
// One entry per outside input the program reads: each takes one input of any length and returns 0.
// A fault shows as a sanitizer report or a trap; libFuzzer drives them under clang, and the native
// test run replays their seed inputs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zrv::fuzz {

int rom_image_input(const uint8_t* data, size_t size);
int config_file_input(const uint8_t* data, size_t size);
int command_line_input(const uint8_t* data, size_t size);
int pak_image_input(const uint8_t* data, size_t size);
int save_image_input(const uint8_t* data, size_t size);
int demo_recording_input(const uint8_t* data, size_t size);
int zip_archive_input(const uint8_t* data, size_t size);
int mod_manifest_input(const uint8_t* data, size_t size);
int mod_state_files_input(const uint8_t* data, size_t size);
int bps_patch_input(const uint8_t* data, size_t size);
int mod_code_input(const uint8_t* data, size_t size);

// Top of the stack the harnesses run translated game code on.
constexpr uint32_t kStackTop = 0x80380000u;

// Game memory as the runtime lays it out (4 GB reserved, the first 512 MB usable), made once.
uint8_t* fuzz_game_memory();
// A folder of this process's own for the files an input is written to, made once and removed at exit.
const std::string& fuzz_folder();
void write_whole_file(const std::string& path, const uint8_t* data, size_t size);
// Stops a harness on a broken promise of the code under test, so the fuzzer keeps the input.
void require(bool ok, const char* what);

}  // namespace zrv::fuzz
