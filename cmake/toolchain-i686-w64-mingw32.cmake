# Cross build for 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686).
#
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
#
# scripts/setup-win32.sh installs the compiler and Wine.  Test programs run under
# Wine through scripts/wine-run.sh, with a private prefix in the build tree
# (YC_WINEPREFIX, default <build dir>/wine/prefix).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(YC_MINGW_TRIPLET i686-w64-mingw32)
# The posix-threads variant: the win32-threads libstdc++ of GCC 12 has no
# std::thread or std::mutex.
set(CMAKE_C_COMPILER ${YC_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${YC_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${YC_MINGW_TRIPLET}-windres)

# Target libraries: MinGW-w64's own, and those that scripts/setup-win32.sh
# builds for the target (GoogleTest) under /usr/local.
set(CMAKE_FIND_ROOT_PATH /usr/${YC_MINGW_TRIPLET} /usr/local/${YC_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 arithmetic instead of x87, and no fused multiply-add, so that results
# match the 64-bit builds bit for bit.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")

# Link the GCC, C++ and winpthread run-times in, so that programs and DLLs
# import nothing but Windows' own DLLs.  --kill-at exports __stdcall functions
# under their plain names (GetFilterTable, not GetFilterTable@0), as Windows
# hosts look them up.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--kill-at")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--kill-at")

# Run target programs (CTest, gtest_discover_tests, try_run) under Wine.  The
# prefix path is handed on to try_compile projects so they share it.
if(NOT DEFINED YC_WINEPREFIX)
  set(YC_WINEPREFIX "${CMAKE_BINARY_DIR}/wine/prefix" CACHE PATH "Wine prefix that runs the test programs")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES YC_WINEPREFIX)
get_filename_component(YC_WINE_RUN "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh" ABSOLUTE)
# Started through bash so that a checkout without the execute bit still works.
set(CMAKE_CROSSCOMPILING_EMULATOR "/usr/bin/env;YC_WINEPREFIX=${YC_WINEPREFIX};/bin/bash;${YC_WINE_RUN}")
