# What a Windows build made on Linux (cmake/mingw-w64.cmake) takes in place of the packages the
# Linux build finds:
# - the header-only libraries (stb, CLI11, nlohmann-json) from Debian's /usr/include, through a
#   folder of links of their own, so that no other Linux header reaches the cross compiler;
# - GoogleTest, built from Debian's sources in /usr/src/googletest by the cross compiler;
# - the WebP, TIFF and AVIF decoders (libwebp, libtiff with zlib, libavif with dav1d and
#   libyuv), static
#   libraries cross-built from Debian's sources of the versions the Linux build links, by
#   scripts/build-windows-codecs into the build folder's codecs/ (once: a build folder that has
#   them keeps them);
# - Wine to run the tests (ctest, test discovery), with a prefix inside the build folder.
# Optional libraries without a mingw build are left out, and the code takes its portable path.

set(DUOGLANCE_HOST_HEADERS ${PROJECT_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${DUOGLANCE_HOST_HEADERS})
foreach(folder stb CLI nlohmann)
    if(NOT EXISTS /usr/include/${folder})
        message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/install-deps")
    endif()
    file(CREATE_LINK /usr/include/${folder} ${DUOGLANCE_HOST_HEADERS}/${folder} SYMBOLIC)
endforeach()

set(STB_INCLUDE_DIRS ${DUOGLANCE_HOST_HEADERS}/stb)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${DUOGLANCE_HOST_HEADERS})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${DUOGLANCE_HOST_HEADERS})

execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-windows-codecs ${PROJECT_BINARY_DIR}
                RESULT_VARIABLE codecs_built)
if(NOT codecs_built EQUAL 0)
    message(FATAL_ERROR "The Windows decoders of WebP, TIFF and AVIF could not be built "
                        "(scripts/build-windows-codecs, above)")
endif()
set(codecs ${PROJECT_BINARY_DIR}/codecs/prefix)
add_library(duoglance_codecs INTERFACE)
target_include_directories(duoglance_codecs SYSTEM INTERFACE ${codecs}/include)
# In the order the linker needs them: each before what it uses.
target_link_libraries(duoglance_codecs INTERFACE ${codecs}/lib/libavif.a ${codecs}/lib/libyuv.a
                      ${codecs}/lib/libdav1d.a
                      ${codecs}/lib/libtiff.a ${codecs}/lib/libz.a ${codecs}/lib/libwebp.a)
set(DUOGLANCE_CODEC_LIBRARIES duoglance_codecs)
# The PNG writer's deflate: the zlib built for libtiff.
add_library(duoglance_zlib INTERFACE)
target_include_directories(duoglance_zlib SYSTEM INTERFACE ${codecs}/include)
target_link_libraries(duoglance_zlib INTERFACE ${codecs}/lib/libz.a)
set(DUOGLANCE_ZLIB duoglance_zlib)
unset(codecs)
unset(codecs_built)

if(DUOGLANCE_BUILD_TESTS)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # Its targets come with the GTest:: names that find_package(GTest) gives.
    add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# The zip's copyright statement starts as the Debian package's does (make package-windows adds
# the notices).
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)

# Every test program runs under Wine, and so does the listing of the tests in it: when ctest
# starts, so that building needs no Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run
                                      ${PROJECT_BINARY_DIR}/wine)
endif()

# What the installer says about the programs (make package-windows, packaging/duoglance.nsi).
configure_file(${PROJECT_SOURCE_DIR}/packaging/installer.nsh.in ${PROJECT_BINARY_DIR}/installer.nsh
               @ONLY)
