/*
 * Outside JSON text is measured for size, then nesting, before nlohmann builds a tree from it. The
 * limits are checked cheapest first, so an oversized text is not even scanned. Text from
 * read_bounded_text can go straight to parse_bounded_json.
 */
#include "runtime/src/mods/bounded_json.h"

#include <nlohmann/json.hpp>

namespace recomp::mods {

namespace {

// The deepest nesting of arrays and objects, counted outside strings; stops counting past `limit`.
bool nesting_within(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (in_string) {
            // Skips the escaped byte, so \" does not end the string and brackets after it stay
            // uncounted.
            if (c == '\\') i++;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            depth--;
        }
    }
    return true;
}

}  // namespace

JsonRefusal parse_bounded_json(std::string_view text, nlohmann::json& out) {
    if (text.size() > kMaxJsonBytes) return JsonRefusal::TooLarge;
    if (!nesting_within(text, kMaxJsonDepth)) return JsonRefusal::TooDeep;
    // With exceptions off, bad syntax, including unbalanced brackets the scan lets through, gives
    // a discarded value.
    nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) return JsonRefusal::Malformed;
    out = std::move(document);
    return JsonRefusal::None;
}

const char* json_refusal_text(JsonRefusal refusal) {
    switch (refusal) {
        case JsonRefusal::None: return "";
        case JsonRefusal::TooLarge: return "maior que 1 MB";
        case JsonRefusal::TooDeep: return "mais de 64 níveis de aninhamento";
        case JsonRefusal::Malformed: return "JSON inválido";
    }
    return "";
}

std::string read_bounded_text(std::istream& in) {
    std::string text;
    char chunk[64 * 1024];
    // A text of exactly 1 MB is still followed by one more read, so a longer file passes the limit
    // and is refused rather than cut.
    while (text.size() <= kMaxJsonBytes) {
        in.read(chunk, sizeof chunk);
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        text.append(chunk, static_cast<size_t>(got));
    }
    return text;
}

}  // namespace recomp::mods
