/*
 * Parses the config file into a flat map, line by line. config_read_file passes the same section
 * string to each config_read_line call, so a header applies to the assignments after it. Lines
 * without an equals sign are skipped without a message.
 */
#include "shell/config_text.h"

#include <cctype>
#include <vector>

#include "shell/text_file.h"

namespace zrv::shell {

namespace {
// isspace needs an unsigned char value; a negative char, such as a UTF-8 byte where char is
// signed, would be undefined behaviour.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

std::string trim_whitespace(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && is_space(text[b])) b++;
    while (e > b && is_space(text[e - 1])) e--;
    return std::string(text.substr(b, e - b));
}

std::string lower_ascii(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A missing closing bracket is accepted: the rest of the line is then the name.
std::string config_section_name(std::string_view trimmed_line) {
    std::string_view name = trimmed_line.substr(1);
    size_t close = name.find(']');
    if (close != std::string_view::npos) name = name.substr(0, close);
    return lower_ascii(trim_whitespace(name));
}

// In section "controls", the line Scheme = "Modern" # x stores "controls.scheme" with the value
// Modern.
void config_read_line(std::string_view line, std::string& section, ConfigMap& values) {
    const std::string t = trim_whitespace(line);
    if (t.empty() || t[0] == '#') return;
    if (t[0] == '[') {
        section = config_section_name(t);
        return;
    }
    const size_t eq = t.find('=');
    if (eq == std::string::npos) return;
    const std::string key = lower_ascii(trim_whitespace(std::string_view(t).substr(0, eq)));
    std::string value = trim_whitespace(std::string_view(t).substr(eq + 1));
    if (!value.empty() && value[0] == '"') {
        // A quoted value ends at the next quote; a comment after it goes with the rest.
        const size_t close = value.find('"', 1);
        // For "auto" in quotes, close is 5 and the 4 characters from index 1 are kept. Without a
        // closing quote the whole rest stays, including any # in it.
        value = close == std::string::npos ? value.substr(1) : value.substr(1, close - 1);
    } else {
        const size_t hash = value.find('#');
        if (hash != std::string::npos) value = trim_whitespace(std::string_view(value).substr(0, hash));
    }
    values[section.empty() ? key : section + "." + key] = value;
}

ConfigMap config_read_file(const std::string& utf8_path) {
    ConfigMap values;
    std::vector<std::string> lines;
    if (!read_text_lines(utf8_path, lines)) return values;
    std::string section;
    for (const std::string& line : lines) config_read_line(line, section, values);
    return values;
}

// The lookup is exact, so full_key must be in lower case to match a parsed key.
std::optional<std::string> config_find(const ConfigMap& values, const std::string& full_key) {
    auto it = values.find(full_key);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

bool config_parse_bool(const std::string& value, bool fallback) {
    const std::string v = lower_ascii(value);
    if (v == "1" || v == "on" || v == "yes" || v == "true") return true;
    if (v == "0" || v == "no" || v == "off" || v == "false") return false;
    return fallback;
}

}  // namespace zrv::shell
