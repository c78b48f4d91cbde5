#include "shell/startup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "input/pads/joytest.h"

namespace zrv::shell {

namespace {
constexpr const char* kVersionText = "Ryn Build 0.1.6 (canary)";
constexpr int kJoytestDefaultSeconds = 15;

// `--joytest [seconds]`: the seconds are the next argument's leading number when it begins with a digit.
template <class Char>
int joytest_seconds(int argc, Char** argv, int option_index) {
    if (option_index + 1 >= argc) return kJoytestDefaultSeconds;
    const Char* next = argv[option_index + 1];
    if (next[0] < '0' || next[0] > '9') return kJoytestDefaultSeconds;
    long long seconds = 0;
    for (const Char* c = next; *c >= '0' && *c <= '9'; c++) {
        seconds = seconds * 10 + (*c - '0');
        if (seconds > 0x7FFFFFFF) seconds = 0x7FFFFFFF;
    }
    return static_cast<int>(seconds);
}
}

#ifdef _WIN32
int program_main(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; i++) {
        if (std::wstring(argv[i]) == L"--version") {
            std::printf("%s\n", kVersionText);
            return 0;
        }
    }
    for (int i = 1; i < argc; i++) {
        if (std::wstring(argv[i]) == L"--joytest") {
            zrv::input::joytest(joytest_seconds(argc, argv, i));
            return 0;
        }
    }
    return 0;
}
#else
int program_main(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", kVersionText);
            return 0;
        }
    }
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--joytest") == 0) {
            zrv::input::joytest(joytest_seconds(argc, argv, i));
            return 0;
        }
    }
    return 0;
}
#endif

}  // namespace zrv::shell
