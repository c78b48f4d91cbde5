# Source rules: files named *_win32.cpp are Windows-only, *_posix.cpp are for the native build only.
# The library compiles in unity batches of up to ZRV_UNITY_BATCH files of one folder: most of its files
# are small, and parsing the standard and third-party headers once per batch instead of once per file
# is most of what a cold build saves. Names at file scope must therefore differ between the files of a
# folder; zrv_sources(SEPARATE ...) keeps its files out of the batches (the microcode's files share
# register names on purpose). -DZRV_UNITY_BATCH=0 compiles every file on its own.
# zrv_sources(TARGET part ...) puts the files in a part of the library (zrv_library_part) instead.
set(ZRV_UNITY_BATCH 8 CACHE STRING "Library sources of one folder compiled as one unit (0: none)")
function(zrv_sources)
  cmake_parse_arguments(S "SEPARATE" "TARGET" "" ${ARGN})
  if(NOT S_TARGET)
    set(S_TARGET zrv_core)
  endif()
  foreach(src ${S_UNPARSED_ARGUMENTS})
    if(src MATCHES "_win32\\.cpp$" AND NOT ZRV_WIN64)
      continue()
    elseif(src MATCHES "_posix\\.cpp$" AND NOT ZRV_HOST)
      continue()
    endif()
    set(path ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    target_sources(${S_TARGET} PRIVATE ${path})
    if(S_SEPARATE)
      set_property(SOURCE ${path} TARGET_DIRECTORY ${S_TARGET} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    elseif(ZRV_UNITY_BATCH GREATER 0)
      # Batches are numbered per folder, so a file joins only files of its own folder.
      get_filename_component(dir ${path} DIRECTORY)
      file(RELATIVE_PATH group ${CMAKE_SOURCE_DIR} ${dir})
      string(MAKE_C_IDENTIFIER "${group}" group)
      get_property(count GLOBAL PROPERTY ZRV_UNITY_COUNT_${group})
      if(NOT count)
        set(count 0)
      endif()
      math(EXPR batch "${count} / ${ZRV_UNITY_BATCH}")
      math(EXPR count "${count} + 1")
      set_property(GLOBAL PROPERTY ZRV_UNITY_COUNT_${group} ${count})
      # The source property must be set from the folder that creates the target.
      set_property(SOURCE ${path} TARGET_DIRECTORY ${S_TARGET} PROPERTY UNITY_GROUP ${group}_${batch})
    endif()
  endforeach()
endfunction()

# Windows system libraries the program links against.
set(ZRV_WIN32_LIBS d3d11 dxgi d3dcompiler dinput8 dxguid ole32 oleaut32 uuid shell32 shlwapi
    comdlg32 gdi32 gdiplus user32 winmm avrt ntdll version advapi32 psapi dbghelp setupapi synchronization)

# A program: zrv_core, one main and the identity of the image it accepts: either a digest and a title
# (a generated file) or an object library that defines them.
#   zrv_add_program(name HASH <16 hex digits> TITLE <header title>)
#   zrv_add_program(name IDENTITY <object library>)
function(zrv_add_program name)
  cmake_parse_arguments(P "" "HASH;TITLE;IDENTITY" "" ${ARGN})
  if(P_IDENTITY)
    add_executable(${name} ${CMAKE_SOURCE_DIR}/shell/main.cpp $<TARGET_OBJECTS:${P_IDENTITY}>)
    add_dependencies(${name} ${P_IDENTITY})
  else()
    set(hash ${P_HASH})
    set(title ${P_TITLE})
    set(gen ${CMAKE_BINARY_DIR}/generated/${name}_identity.cpp)
    configure_file(${CMAKE_SOURCE_DIR}/shell/program_identity.cpp.in ${gen} @ONLY)
    add_executable(${name} ${CMAKE_SOURCE_DIR}/shell/main.cpp ${gen})
  endif()
  target_link_libraries(${name} PRIVATE zrv_core)
  if(ZRV_WIN64)
    target_link_libraries(${name} PRIVATE ${ZRV_WIN32_LIBS})
    # A GUI program with the wide entry: started from a console it attaches to it, from the desktop it
    # opens no console window and writes its log file instead.
    target_link_options(${name} PRIVATE -municode -mwindows)
  endif()
endfunction()
