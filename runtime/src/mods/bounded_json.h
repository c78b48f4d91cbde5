#pragma once
// JSON that comes from outside (a mod's "mod.json", "mods.json", the stored mod configurations) is
// measured before a tree is built: a small file nested a million levels deep takes hundreds of
// megabytes as a tree, and every start reads these files.
#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace recomp::mods {

// Generous for any hand-written or generated file of these kinds.
constexpr size_t kMaxJsonBytes = 1024 * 1024;
constexpr int kMaxJsonDepth = 64;

enum class JsonRefusal { None, TooLarge, TooDeep, Malformed };

// Parses the text (strict JSON, no comments) when it is within both limits; otherwise `out` is left
// as it was and the reason is returned.
JsonRefusal parse_bounded_json(std::string_view text, nlohmann::json& out);
// The reason in the log's words ("" for None).
const char* json_refusal_text(JsonRefusal refusal);
// The rest of the stream, stopping soon after kMaxJsonBytes: enough for parse_bounded_json to refuse
// a longer file, which is never read whole.
std::string read_bounded_text(std::istream& in);

}  // namespace recomp::mods
