# Native builds check memory and undefined behaviour; a build for measuring (bench/) may turn it off.
option(ZRV_SANITIZE "Native build with AddressSanitizer and UBSan" ON)
# Flags shared by every target. Game-facing code must compute floats exactly as the console does:
# SSE2, no contraction into fused multiply-add, no fast-math.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math -msse2 -mfpmath=sse -fexceptions)
if(ZRV_WIN64)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  add_link_options(-static -static-libgcc -static-libstdc++)
elseif(ZRV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

# Optimisation and debug information by kind of code, added after the build type's flags so they win.
# The program's code (zrv_core) keeps full debug information in the Windows build: the crash report
# prints module offsets that are resolved against it. The sanitizer build needs only lines for its
# reports (-g1), and -O1 keeps those reports exact and compiles faster than -O2. Test code is mostly
# expanded assertion macros: optimising it costs far more compile time than it ever saves at run time,
# and the Windows test programs need no debug information at all (their failures are read from
# GoogleTest's output).
# -fpch-preprocess lets the compiler cache see the test programs' precompiled header. A test program
# compiles as one unit that includes its sources, so GCC's warning about fixtures of an unnamed
# namespace in an included file says nothing there.
# The RDP kit's drawing and scan-out (ZRV_HOT_OPTIONS, kit/rdp) run per pixel, all the time, on
# every core: fully optimised builds compile them at -O3, which inlines and unrolls more of their
# specialised loops. The sanitizer build keeps its -O1.
if(ZRV_WIN64)
  set(ZRV_LIBRARY_OPTIONS)
  set(ZRV_HOT_OPTIONS -O3)
  set(ZRV_TEST_OPTIONS -O0 -g0 -fpch-preprocess -Wno-subobject-linkage)
  set(ZRV_TEST_LINK_OPTIONS -Wl,--strip-debug)
elseif(ZRV_SANITIZE)
  set(ZRV_LIBRARY_OPTIONS -O1 -g1)
  set(ZRV_HOT_OPTIONS)
  # UBSan checks the program's code that the tests drive; in the test code itself (assertion macros
  # and fixtures) its checks only made compiling a third slower. ASan stays on everywhere.
  set(ZRV_TEST_OPTIONS -O0 -g1 -fno-sanitize=undefined -fpch-preprocess -Wno-subobject-linkage)
  set(ZRV_TEST_LINK_OPTIONS)
else()
  set(ZRV_LIBRARY_OPTIONS)
  set(ZRV_HOT_OPTIONS -O3)
  set(ZRV_TEST_OPTIONS -O0 -g1 -fpch-preprocess -Wno-subobject-linkage)
  set(ZRV_TEST_LINK_OPTIONS)
endif()
