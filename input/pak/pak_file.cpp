// The pak image's file: loading, creating a fresh image in place of an unusable file, and writing the
// image back through a temporary file after each change.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "input/pak/pak_id.h"
#include "input/pak/pak_image.h"
#include "n64os/src/host/file_replace.h"
#include "n64os/src/host/paths.h"

namespace zrv::pak {

namespace fs = std::filesystem;
using n64os::host::path_utf8;
using n64os::host::u8path;

namespace {

void log_line(const char* format, const std::string& a, const std::string& b = {}) {
    std::printf(format, a.c_str(), b.c_str());
    std::fflush(stdout);
}

// `base` when that name is free, else base.1, base.2 ...; nothing when no free name is found.
std::optional<fs::path> free_numbered_name(const std::string& base, bool plain_allowed) {
    for (int n = plain_allowed ? 0 : 1; n < 10000; n++) {
        const fs::path candidate = u8path(n == 0 ? base : base + "." + std::to_string(n));
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) {
            if (!ec || ec == std::errc::no_such_file_or_directory) return candidate;
        }
    }
    return std::nullopt;
}

enum class Loaded { Image, WrongSize, Missing, Unreadable };

// Reads a 32,768-byte file into the image. `reason` tells why a file that exists cannot be used.
Loaded read_image_file(const fs::path& file, std::string& reason) {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (st.type() == fs::file_type::not_found) return Loaded::Missing;
    if (ec) {
        reason = "estado ilegivel";
        return Loaded::Unreadable;
    }
    if (st.type() != fs::file_type::regular) {
        reason = "nao e um arquivo comum";
        return Loaded::Unreadable;
    }
    const uintmax_t size = fs::file_size(file, ec);
    if (ec) {
        reason = "tamanho ilegivel";
        return Loaded::Unreadable;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        reason = "nao abre para leitura";
        return Loaded::Unreadable;
    }
    if (size != kPakImageSize) return Loaded::WrongSize;
    in.read(reinterpret_cast<char*>(pak_state.image.data()), kPakImageSize);
    if (in.gcount() != static_cast<std::streamsize>(kPakImageSize)) {
        pak_state.image.fill(0);
        reason = "leitura incompleta";
        return Loaded::Unreadable;
    }
    return Loaded::Image;
}

// Copies the wrong-size file aside under the first free ".invalido" name.
bool keep_invalid_copy() {
    const auto copy = free_numbered_name(pak_path + ".invalido", true);
    std::error_code ec;
    if (!copy || !fs::copy_file(u8path(pak_path), *copy, fs::copy_options::none, ec) || ec) {
        log_line("[pak] ERRO: %s nao tem o tamanho de um Controller Pak e nao pude guardar uma copia; "
                 "arquivo mantido, Controller Pak indisponivel nesta execucao\n",
                 pak_path);
        return false;
    }
    log_line("[pak] AVISO: %s nao tem o tamanho de um Controller Pak; copia guardada em %s\n", pak_path,
             path_utf8(*copy));
    return true;
}

// A full-size ".tmp" left by an earlier run may hold the newest image (saves whose final move
// failed): it is moved aside before this run's first save would truncate it.
bool keep_leftover_tmp() {
    const std::string tmp = pak_path + ".tmp";
    std::error_code ec;
    const fs::path tmp_path = u8path(tmp);
    if (!fs::is_regular_file(tmp_path, ec) || fs::file_size(tmp_path, ec) != kPakImageSize || ec) return true;
    const auto aside = free_numbered_name(tmp, false);
    if (aside) fs::rename(tmp_path, *aside, ec);
    if (!aside || ec) {
        log_line("[pak] ERRO: nao pude guardar %s; Controller Pak indisponivel nesta execucao\n", tmp);
        return false;
    }
    log_line("[pak] AVISO: imagem de uma gravacao interrompida %s guardada em %s\n", tmp, path_utf8(*aside));
    return true;
}

// Copies of interrupted saves (".tmp.N") kept aside at earlier starts: once this run has saved the
// image, only the newest few stay, so repeated kills do not fill the folder.
constexpr size_t kKeptLeftovers = 3;
bool prune_leftovers_after_save = false;

void prune_leftover_copies() {
    const fs::path image = u8path(pak_path);
    const std::string prefix = path_utf8(image.filename()) + ".tmp.";
    struct Copy {
        fs::file_time_type written;
        unsigned long number;
        fs::path path;
    };
    std::vector<Copy> copies;
    std::error_code ec;
    const fs::path folder = image.has_parent_path() ? image.parent_path() : fs::path(".");
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = path_utf8(it->path().filename());
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec)) continue;
        const fs::file_time_type written = fs::last_write_time(it->path(), entry_ec);
        if (entry_ec) continue;
        copies.push_back({written, std::stoul(digits), it->path()});
    }
    if (copies.size() <= kKeptLeftovers) return;
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        return a.written != b.written ? a.written > b.written : a.number > b.number;
    });
    for (size_t i = kKeptLeftovers; i < copies.size(); i++) {
        std::error_code remove_ec;
        if (fs::remove(copies[i].path, remove_ec))
            log_line("[pak] copia antiga de gravacao interrompida removida: %s\n", path_utf8(copies[i].path));
    }
}

uint32_t millisecond_ticks() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

void pak_new_image() {
    pak_state.image.fill(0);
    pak_state.inserted = 1;
    PakFsContext scratch;
    pak_format(scratch, 0);
    pak_state.dirty = 1;
}

uint8_t pak_load(const std::string& path) {
    std::lock_guard<std::mutex> lock(pak_mutex);
    pak_path = path;
    pak_state.inserted = 0;
    pak_state.image.fill(0);
    pak_state.dirty = 0;
    pak_state.repair_serial = millisecond_ticks();
    prune_leftovers_after_save = true;

    std::string reason;
    const Loaded loaded = read_image_file(u8path(path), reason);
    if (loaded == Loaded::Unreadable) {
        // The player's saves may be in there: never replace it by a blank image.
        log_line("[pak] ERRO: nao consegui ler %s (%s); arquivo mantido, Controller Pak indisponivel nesta execucao\n",
                 path, reason);
        return pak_available.load();
    }
    if (loaded == Loaded::WrongSize && !keep_invalid_copy()) return pak_available.load();
    if (!keep_leftover_tmp()) return pak_available.load();

    if (loaded == Loaded::Image) {
        pak_state.inserted = 1;
        pak_available.store(1, std::memory_order_release);
        log_line("[pak] Controller Pak carregado de %s\n", path);
        return 1;
    }
    pak_new_image();
    pak_available.store(1, std::memory_order_release);
    pak_save();
    // A failed first save stays dirty, so the next change (or the shutdown) writes the image again.
    if (pak_state.dirty == 0) log_line("[pak] novo Controller Pak de 32 KB criado em %s\n", path);
    return 1;
}

void pak_save() {
    if (pak_available.load() != 1 || pak_state.dirty != 1) return;
    const std::string tmp = pak_path + ".tmp";
    {
        std::ofstream out(u8path(tmp), std::ios::binary | std::ios::trunc);
        if (out) out.write(reinterpret_cast<const char*>(pak_state.image.data()), kPakImageSize);
        if (out) out.close();
        if (!out) {
            log_line("[pak] erro ao gravar %s\n", tmp);
            return;
        }
    }
    if (!n64os::host::replace_file_durably(u8path(tmp), u8path(pak_path))) {
        log_line("[pak] erro ao trocar %s\n", pak_path);
        return;
    }
    pak_state.dirty = 0;
    pak_write_count++;
    if (prune_leftovers_after_save) {
        prune_leftovers_after_save = false;
        prune_leftover_copies();
    }
}

void pak_shutdown_report() {
    std::lock_guard<std::mutex> lock(pak_mutex);
    pak_save();
    if (pak_available.load() == 1) {
        std::printf("[pak] chamadas osPfs*: %llu; gravacoes da imagem: %llu\n",
                    static_cast<unsigned long long>(pak_call_count.load()),
                    static_cast<unsigned long long>(pak_write_count));
        std::fflush(stdout);
    }
}

}  // namespace zrv::pak
