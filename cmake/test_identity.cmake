# The test build's second program accepts a synthetic image that the build generates itself, so that
# program-level tests can run an image the program accepts. The generator runs on the build machine.
set(ZRV_TEST_DATA ${CMAKE_BINARY_DIR}/test_data)
set(ZRV_SYNTH_ROM ${ZRV_TEST_DATA}/synthetic.z64)
# Its race reuses the race tests' cartridge pieces, which are built from headers and zlib alone.
set(gen_src ${CMAKE_SOURCE_DIR}/tests/kit/make_synthetic_rom.cpp ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_front_end.cpp
  ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_car.cpp ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_track.cpp
  ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_video_modes.cpp ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_menus.cpp
  ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_race.cpp ${CMAKE_SOURCE_DIR}/tests/kit/seeded_game_data.cpp
  ${CMAKE_SOURCE_DIR}/tests/race/race_cartridge.cpp)
set(gen_exe ${CMAKE_BINARY_DIR}/tools/make_synthetic_rom)
file(MAKE_DIRECTORY ${ZRV_TEST_DATA} ${CMAKE_BINARY_DIR}/tools)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${gen_src} ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_rom.h
  ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_ucode_data.h ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_front_end.h
  ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_car.h ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_track.h
  ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_video_modes.h ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_menus.h
  ${CMAKE_SOURCE_DIR}/tests/kit/synthetic_race.h ${CMAKE_SOURCE_DIR}/tests/kit/seeded_game_data.h
  ${CMAKE_SOURCE_DIR}/tests/race/race_cartridge.h ${CMAKE_SOURCE_DIR}/tests/race/car_body_fixture.h
  ${CMAKE_SOURCE_DIR}/tests/race/ai_fixture.h ${CMAKE_SOURCE_DIR}/tests/game/game_data_seeds.h
  ${CMAKE_SOURCE_DIR}/tests/kit/compressed_resource.h ${CMAKE_SOURCE_DIR}/game/render/display_list_words.h)
execute_process(COMMAND c++ -std=c++20 -O1 -I${CMAKE_SOURCE_DIR} -o ${gen_exe} ${gen_src} -lz RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not build the synthetic image generator")
endif()
execute_process(COMMAND ${gen_exe} ${ZRV_SYNTH_ROM} OUTPUT_VARIABLE ZRV_SYNTH_HASH RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not write the synthetic image")
endif()
set(ZRV_SYNTH_TITLE "ZRV SYNTHETIC")
if(ZRV_WIN64)
  zrv_add_program(zarvane_testid "${ZRV_SYNTH_HASH}" "${ZRV_SYNTH_TITLE}")
endif()
