#pragma once
// RAM dumps of --dump-ram and --dump-ram-every: the first 4 MB of game memory exactly as the host
// holds it (32-bit words in host byte order), no header.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zrv::shell {

constexpr size_t kRamDumpBytes = 0x400000;
// Longest periodic dump name, in bytes (folder, "/ram_NN.bin" and all).
constexpr size_t kRamDumpNameMax = 599;

// "<dir>/ram_<NN>.bin"; nothing when the name would be longer than kRamDumpNameMax.
std::optional<std::string> periodic_dump_name(const std::string& dir, int index);

// Writes the dump, creating the folders of its path first; on failure `reason` says why and the function returns false.
bool write_ram_dump(const std::string& utf8_path, const uint8_t* rdram, std::string& reason);

// Writes the dump and reports it: "[dump-ram <t>s] RDRAM gravada em <path>" on success, an "ERRO" line
// with the name and the reason otherwise. `t` is the log clock.
bool dump_ram_and_report(const std::string& utf8_path, const uint8_t* rdram, double t);

}  // namespace zrv::shell
