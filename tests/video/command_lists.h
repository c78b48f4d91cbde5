#pragma once
// RDP command lists as the back end receives them: each command's word count, then its words.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zrv::test {

inline std::vector<uint32_t> list(std::initializer_list<std::vector<uint32_t>> commands) {
    std::vector<uint32_t> words;
    for (const auto& c : commands) {
        words.push_back(static_cast<uint32_t>(c.size()));
        words.insert(words.end(), c.begin(), c.end());
    }
    return words;
}

}  // namespace zrv::test
