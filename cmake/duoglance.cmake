# Warnings every target of ours builds with.
function(duoglance_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion)
endfunction()

# add_duoglance_library(name sources... [LIBS libs...] [PRIVATE_LIBS libs...])
# A library of one folder, with the alias duoglance::name; its headers are included as
# "folder/header.hpp" from the repository root.
function(add_duoglance_library name)
    cmake_parse_arguments(ARG "" "" "LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(duoglance_${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
    add_library(duoglance::${name} ALIAS duoglance_${name})
    target_include_directories(duoglance_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(duoglance_${name} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    # The shared C library (lib/) is linked from these too.
    set_target_properties(duoglance_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    duoglance_warnings(duoglance_${name})
endfunction()

# add_duoglance_test(name sources... [QT] [LIBS libs...] [PROPERTIES props...])
# One GoogleTest program; every test in it becomes a ctest test. QT gives it a main that makes
# the application object (offscreen) first, and Qt with the toolkit's Qt widgets
# (toolkit/qt/native.hpp). DUOGLANCE_TEST_DATA points at tests/data.
function(add_duoglance_test name)
    cmake_parse_arguments(ARG "QT" "" "LIBS;PROPERTIES" ${ARGN})
    if(ARG_QT)
        add_executable(${name} ${ARG_UNPARSED_ARGUMENTS} ${PROJECT_SOURCE_DIR}/tests/qt_test_main.cpp)
        target_link_libraries(${name} PRIVATE duoglance::toolkit duoglance::toolkit_qt Qt6::Widgets
                                              Qt6::Test)
    else()
        add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    target_compile_definitions(${name} PRIVATE
        DUOGLANCE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
        DUOGLANCE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    duoglance_warnings(${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${ARG_PROPERTIES})
endfunction()

# duoglance_version_resource(target DESCRIPTION): on Windows, the program's version resource
# (cmake/version.rc.in) with its file description; the version's numbers are project(VERSION)'s
# as numbers ("20.02" gives 20,2,0,0). Elsewhere nothing.
function(duoglance_version_resource target description)
    if(NOT WIN32)
        return()
    endif()
    set(numbers)
    foreach(piece MAJOR MINOR PATCH TWEAK)
        set(part "${PROJECT_VERSION_${piece}}")
        if(part STREQUAL "")
            set(part 0)
        endif()
        math(EXPR part "${part}")  # "02" as 2: the resource compiler reads a leading 0 as octal
        list(APPEND numbers ${part})
    endforeach()
    list(JOIN numbers "," DUOGLANCE_RC_VERSION)
    get_target_property(DUOGLANCE_RC_NAME ${target} OUTPUT_NAME)
    if(NOT DUOGLANCE_RC_NAME)
        set(DUOGLANCE_RC_NAME ${target})
    endif()
    set(DUOGLANCE_RC_DESCRIPTION "${description}")
    set(file ${CMAKE_CURRENT_BINARY_DIR}/generated/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${file} @ONLY)
    target_sources(${target} PRIVATE ${file})
endfunction()
