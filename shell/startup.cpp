#include "shell/startup.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace zrv::shell {

namespace {
constexpr const char* kVersionText = "Ryn Build 0.1.6 (canary)";
}

#ifdef _WIN32
int program_main(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; i++) {
        if (std::wstring(argv[i]) == L"--version") {
            std::printf("%s\n", kVersionText);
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
    return 0;
}
#endif

}  // namespace zrv::shell
