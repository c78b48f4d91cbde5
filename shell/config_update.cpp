#include "shell/config_update.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "n64os/src/host/paths.h"
#include "shell/config_load.h"
#include "shell/config_text.h"
#include "shell/text_file.h"

namespace zrv::shell {

namespace {

bool save(const std::string& path, const std::vector<std::string>& lines) {
    std::string error;
    if (write_text_lines_replacing(path, lines, error)) return true;
    std::printf("[cfg] nao consegui gravar %s: %s\n", path.c_str(), error.c_str());
    return false;
}

}  // namespace

bool config_update_value(const std::string& utf8_data_folder, const std::string& section, const std::string& key,
                         const std::string& value) {
    const std::string path = n64os::host::path_utf8(n64os::host::u8path(utf8_data_folder) / kConfigFileName);
    std::vector<std::string> lines;
    if (!read_text_lines(path, lines)) {
        // Only a missing file is an empty one: rewriting a file that could not be read would replace
        // the player's settings and learned pad mappings with this one key.
        std::error_code ec;
        const std::filesystem::file_status st = std::filesystem::status(n64os::host::u8path(path), ec);
        if (st.type() != std::filesystem::file_type::not_found) {
            std::printf("[cfg] nao consegui ler %s; nada foi alterado\n", path.c_str());
            return false;
        }
    }

    const std::string target = lower_ascii(section);
    const std::string wanted = lower_ascii(key);
    std::string current;
    bool section_seen = target.empty();
    size_t insert_after = 0;  // last key line of the section, or its header
    // The loader keeps the last assignment of a key, so that is the line to change.
    std::optional<size_t> found;

    for (size_t i = 0; i < lines.size(); i++) {
        const std::string t = trim_whitespace(lines[i]);
        if (!t.empty() && t[0] == '[') {
            current = config_section_name(t);
            if (current == target) {
                section_seen = true;
                insert_after = i;
            }
            continue;
        }
        if (current != target || t.empty() || t[0] == '#') continue;
        const size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        if (lower_ascii(trim_whitespace(std::string_view(t).substr(0, eq))) != wanted) {
            insert_after = i;
            continue;
        }
        found = i;
    }
    if (found) {
        // Keep the line's comment: everything from the first '#' after its '='.
        const std::string& raw = lines[*found];
        const size_t hash = raw.find('#', raw.find('='));
        std::string line = key + " = " + value;
        if (hash != std::string::npos) line += "   " + raw.substr(hash);
        lines[*found] = line;
        return save(path, lines);
    }

    const std::string line = key + " = " + value;
    if (target.empty()) {
        size_t at = 0;
        while (at < lines.size()) {
            const std::string t = trim_whitespace(lines[at]);
            if (!t.empty() && t[0] == '[') break;
            at++;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
    } else if (section_seen) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_after + 1), line);
    } else {
        lines.push_back("");
        lines.push_back("[" + section + "]");
        lines.push_back(line);
    }
    return save(path, lines);
}

}  // namespace zrv::shell
