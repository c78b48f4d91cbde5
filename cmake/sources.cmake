# Source rules: files named *_win32.cpp are Windows-only, *_posix.cpp are for the native build only.
function(zrv_sources)
  foreach(src ${ARGN})
    if(src MATCHES "_win32\\.cpp$")
      if(ZRV_WIN64)
        target_sources(zrv_core PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${src})
      endif()
    elseif(src MATCHES "_posix\\.cpp$")
      if(ZRV_HOST)
        target_sources(zrv_core PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${src})
      endif()
    else()
      target_sources(zrv_core PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
  endforeach()
endfunction()

# Windows system libraries the program links against.
set(ZRV_WIN32_LIBS d3d11 dxgi d3dcompiler dinput8 dxguid ole32 oleaut32 uuid shell32 shlwapi
    comdlg32 gdi32 gdiplus user32 winmm avrt ntdll version advapi32 psapi dbghelp setupapi)

# A program: zrv_core, one generated main carrying an image identity.
function(zrv_add_program name hash title)
  set(gen ${CMAKE_BINARY_DIR}/generated/${name}_identity.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/shell/program_identity.cpp.in ${gen} @ONLY)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/shell/main.cpp ${gen})
  target_link_libraries(${name} PRIVATE zrv_core)
  if(ZRV_WIN64)
    target_link_libraries(${name} PRIVATE ${ZRV_WIN32_LIBS})
    # A GUI program with the wide entry: started from a console it attaches to it, from the desktop it
    # opens no console window and writes its log file instead.
    target_link_options(${name} PRIVATE -municode -mwindows)
  endif()
endfunction()
