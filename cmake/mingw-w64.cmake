# Toolchain file: 64-bit Windows programs built on Debian with mingw-w64 (make windows).
#
# The posix thread model of the compilers: the plain x86_64-w64-mingw32-g++ has the win32 one,
# which offers no std::thread. Everything is linked statically (C and C++ runtimes, winpthreads),
# so the programs need no DLL beyond the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DUOGLANCE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DUOGLANCE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DUOGLANCE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DUOGLANCE_MINGW_TRIPLE}-windres)

# Libraries and headers only from the Windows side; programs (Wine, the tools) from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${DUOGLANCE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
