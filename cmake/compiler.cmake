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
