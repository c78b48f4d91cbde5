#pragma once
// The program's start-up sequence.
#include <string>
#include <vector>

namespace zrv::shell {

#ifdef _WIN32
// The command line arrives as wide text and is turned into UTF-8 once, here.
int program_main(int argc, wchar_t** argv);
#else
int program_main(int argc, char** argv);
#endif

// The sequence over the arguments as UTF-8 text (args[0] is the program).
int run_program(const std::vector<std::string>& args);

}  // namespace zrv::shell
