# The test build's second program accepts a synthetic image that the build generates itself, so that
# program-level tests can run an image the program accepts. The generator runs on the build machine,
# at build time and only for the targets that need the image (the tests and zarvane_testid): building
# the program alone neither builds the generator nor writes the image.
set(ZRV_TEST_DATA ${CMAKE_BINARY_DIR}/test_data)
set(ZRV_SYNTH_ROM ${ZRV_TEST_DATA}/synthetic.z64)
# The image's digest and title, as a header beside the image.
set(ZRV_SYNTH_IDENTITY ${ZRV_TEST_DATA}/synthetic_identity.h)
# Its race reuses the race tests' cartridge pieces, which are built from headers and zlib alone.
set(gen_src ${CMAKE_SOURCE_DIR}/tests/kit/make_synthetic_rom.cpp ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_front_end.cpp
  ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_car.cpp ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_track.cpp
  ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_video_modes.cpp ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_menus.cpp
  ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_race.cpp ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_attract.cpp
  ${CMAKE_SOURCE_DIR}/tests/kit/seeded_game_data.cpp
  ${CMAKE_SOURCE_DIR}/tests/race/race_cartridge.cpp)
set(gen_headers ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_rom.h
  ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_ucode_data.h ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_front_end.h
  ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_car.h ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_track.h
  ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_video_modes.h ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_menus.h
  ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_race.h ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_attract.h
  ${CMAKE_SOURCE_DIR}/tests/kit/seeded_game_data.h
  ${CMAKE_SOURCE_DIR}/tests/race/race_cartridge.h ${CMAKE_SOURCE_DIR}/tests/race/car_body_fixture.h
  ${CMAKE_SOURCE_DIR}/tests/race/ai_fixture.h ${CMAKE_SOURCE_DIR}/tests/game/game_data_seeds.h
  ${CMAKE_SOURCE_DIR}/tests/kit/compressed_resource.h ${CMAKE_SOURCE_DIR}/game/render/display_list_words.h)
set(gen_exe ${CMAKE_BINARY_DIR}/tools/make_synthetic_rom)
add_custom_command(OUTPUT ${gen_exe}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tools
  COMMAND c++ -std=c++20 -O1 -I${CMAKE_SOURCE_DIR} -o ${gen_exe} ${gen_src} -lz
  DEPENDS ${gen_src} ${gen_headers}
  COMMENT "Building the synthetic image generator" VERBATIM)
add_custom_command(OUTPUT ${ZRV_SYNTH_ROM} ${ZRV_SYNTH_IDENTITY}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZRV_TEST_DATA}
  COMMAND ${gen_exe} ${ZRV_SYNTH_ROM} ${ZRV_SYNTH_IDENTITY}
  DEPENDS ${gen_exe}
  COMMENT "Writing the synthetic cartridge image" VERBATIM)
add_custom_target(synthetic_rom DEPENDS ${ZRV_SYNTH_ROM} ${ZRV_SYNTH_IDENTITY})

# The identity that every test program and zarvane_testid link: only this object sees the image's
# digest, so that a new image recompiles one file rather than every test.
add_library(zrv_test_identity OBJECT ${CMAKE_SOURCE_DIR}/tests/kit/program_identity.cpp ${ZRV_SYNTH_IDENTITY})
target_include_directories(zrv_test_identity PRIVATE ${CMAKE_SOURCE_DIR} ${ZRV_TEST_DATA})
add_dependencies(zrv_test_identity synthetic_rom)
if(ZRV_WIN64)
  zrv_add_program(zarvane_testid IDENTITY zrv_test_identity)
endif()
