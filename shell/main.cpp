// Program entry. The start-up sequence itself lives in the shell library (shell/startup.cpp).
#include "shell/startup.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return zrv::shell::program_main(argc, argv); }
#else
int main(int argc, char** argv) { return zrv::shell::program_main(argc, argv); }
#endif
