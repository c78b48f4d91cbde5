#pragma once
// The program's start-up sequence.

namespace zrv::shell {

#ifdef _WIN32
int program_main(int argc, wchar_t** argv);
#else
int program_main(int argc, char** argv);
#endif

}  // namespace zrv::shell
