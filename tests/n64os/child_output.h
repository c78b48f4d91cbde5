#pragma once
// A child's output with Windows line ends turned into plain ones, for matching exact texts.
#include <string>

#include "tests/kit/child_process.h"

namespace zrv::test {

inline std::string plain_output(const ProcessResult& r) {
    std::string out;
    out.reserve(r.output.size());
    for (char c : r.output) {
        if (c != '\r') out.push_back(c);
    }
    return out;
}

}  // namespace zrv::test
