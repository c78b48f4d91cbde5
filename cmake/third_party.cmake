# Installed packages only. The cross build must not see the system include folder (it would pull
# Linux headers), so the header-only packages it needs are linked into a generated folder.
add_library(zrv_deps INTERFACE)
target_compile_definitions(zrv_deps INTERFACE FMT_HEADER_ONLY XXH_INLINE_ALL)

if(ZRV_WIN64)
  set(ZRV_XINC ${CMAKE_BINARY_DIR}/xinclude)
  file(MAKE_DIRECTORY ${ZRV_XINC})
  foreach(item vulkan vk_video volk.h nlohmann fmt concurrentqueue xxhash.h xxh3.h xbyak stb)
    if(EXISTS /usr/include/${item} AND NOT EXISTS ${ZRV_XINC}/${item})
      file(CREATE_LINK /usr/include/${item} ${ZRV_XINC}/${item} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(zrv_deps SYSTEM INTERFACE ${ZRV_XINC})
  target_link_libraries(zrv_deps INTERFACE z)
else()
  find_package(ZLIB REQUIRED)
  find_package(Threads REQUIRED)
  target_link_libraries(zrv_deps INTERFACE ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
endif()

# GoogleTest from the sources Debian ships, built for each configuration.
set(ZRV_GTEST_SRC /usr/src/googletest)
add_library(zrv_gtest STATIC
  ${ZRV_GTEST_SRC}/googletest/src/gtest-all.cc
  ${ZRV_GTEST_SRC}/googlemock/src/gmock-all.cc)
target_include_directories(zrv_gtest SYSTEM PUBLIC
  ${ZRV_GTEST_SRC}/googletest/include ${ZRV_GTEST_SRC}/googlemock/include)
target_include_directories(zrv_gtest PRIVATE ${ZRV_GTEST_SRC}/googletest ${ZRV_GTEST_SRC}/googlemock)
target_compile_options(zrv_gtest PRIVATE -w ${ZRV_TEST_OPTIONS})
if(ZRV_HOST)
  target_link_libraries(zrv_gtest PUBLIC Threads::Threads)
endif()
