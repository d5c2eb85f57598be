# Cross-builds for 64-bit Windows with Debian's mingw-w64 (posix threads: std::thread and
# std::mutex work), against the libraries that scripts/windows-build builds from Debian's
# sources into MENDWELL_WINDOWS_PREFIX. Programs and tests run under wine (cmake/wine-run).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DMENDWELL_WINDOWS_PREFIX=DIR ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

# No interprocedural register allocation: GCC lets a caller keep values in registers its callee
# is known not to touch, but on this target the linker may pick another copy of an inline
# function (a template instantiation of another object file) that does touch them
# (libtorrent::random crashed after std::mt19937's _M_gen_rand clobbered r9). The libraries of
# the prefix are built with this file too.
set(CMAKE_C_FLAGS_INIT "-fno-ipa-ra")
set(CMAKE_CXX_FLAGS_INIT "-fno-ipa-ra")

# try_compile projects read this file too: hand them the prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MENDWELL_WINDOWS_PREFIX)
if(NOT MENDWELL_WINDOWS_PREFIX AND DEFINED ENV{MENDWELL_WINDOWS_PREFIX})
  set(MENDWELL_WINDOWS_PREFIX $ENV{MENDWELL_WINDOWS_PREFIX})
endif()

# Headers, libraries and packages come from mingw's own folder and the prefix, never from the
# host's /usr; programs (the build's tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${MENDWELL_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Boost is headers only here: the prefix links Debian's /usr/include/boost, and Debian's
# BoostConfig (which names Linux libraries) is not looked for.
set(Boost_NO_BOOST_CMAKE ON)
# zlib is linked in (mingw's libz.a, not the import library of zlib1.dll).
set(ZLIB_USE_STATIC_LIBS ON)
# pkg-config reads the prefix's .pc files only.
if(MENDWELL_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${MENDWELL_WINDOWS_PREFIX}/lib/pkgconfig:${MENDWELL_WINDOWS_PREFIX}/share/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Test programs (gtest_discover_tests, ctest) run under wine in the build folder's own wine
# prefix; cmake/wine-session boots it before and stops it after.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wine)
