#pragma once
// A warning that a misbehaving caller could repeat every frame: printed a few times, then silent.
#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace recomp {

class CappedWarning {
public:
    explicit constexpr CappedWarning(int limit = 8) : limit_(limit) {}

    // printf-style line on standard error, while the limit lasts.
    void operator()(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (count_.fetch_add(1, std::memory_order_relaxed) >= limit_) return;
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
        std::fflush(stderr);
    }

private:
    int limit_;
    std::atomic<int> count_{0};
};

}  // namespace recomp
