# Helpers shared by every folder: one static library per folder, one GoogleTest
# program per folder's tests/ registered with ctest.

# lumbra_folder_library(<name> [DEPS libs...])
# Builds every .cpp of the current folder into the static library <name>; a program's main.cpp
# stays out of it.
function(lumbra_folder_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT sources)
        # A folder whose code is still to come builds as an empty library.
        set(sources ${CMAKE_BINARY_DIR}/empty.cpp)
        file(CONFIGURE OUTPUT ${sources} CONTENT "[[maybe_unused]] static int placeholder;\n")
    endif()
    lumbra_batched_sources(${name} sources ${sources})
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# lumbra_build_paths(<target> [test data folder])
# Gives the program testsupport/BuildPaths.h: the checkout, the build folder and the test data
# folder, written into one small generated source of its own. Absolute paths in compiler
# definitions would make every object differ between clones and miss the shared cache.
function(lumbra_build_paths target)
    set(data "${ARGN}")
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_BuildPaths.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT [=[
#include "testsupport/BuildPaths.h"

namespace testsupport {
const std::string& SourceDir()
{
    static const std::string path = R"(@CMAKE_SOURCE_DIR@)";
    return path;
}
const std::string& BinaryDir()
{
    static const std::string path = R"(@CMAKE_BINARY_DIR@)";
    return path;
}
const std::string& TestDataDir()
{
    static const std::string path = R"(@data@)";
    return path;
}
}  // namespace testsupport
]=] @ONLY)
    target_sources(${target} PRIVATE ${source})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
    set_source_files_properties(${source} PROPERTIES SKIP_AUTOMOC ON)
endfunction()

# Tests that need a real display (label "gl") run through this launcher, which gives each its own
# Xvfb server, so that ctest can run several of them at once.
set(LUMBRA_ON_DISPLAY ${CMAKE_SOURCE_DIR}/scripts/on-display)

# lumbra_batched_sources(<name> <out-var> sources...)
# The files of a library or test program are compiled several to one object: most of an
# object's compile time is Qt's, GoogleTest's and the standard library's headers, parsed once
# per object, and the templates they instantiate. Each batch is a generated source that
# includes its files by their path in the checkout (as the compiler finds them through the
# checkout's include folder), so that the batch reads the same in every clone and the compiler
# cache serves them all. A file with a Q_OBJECT of its own stays on its own for moc. The files
# of one library or program therefore share one namespace scope: names with internal linkage
# must differ between them (docs/conventions.md). LUMBRA_BATCH sets the files per batch (1
# compiles each file alone). Sixteen rather than eight: what an object emits for the inline
# functions and templates of those headers (and, in the sanitized build, their checks) is emitted
# again in every object, so that sixteen files in one object took about three quarters of the
# CPU time of two objects of eight in the sanitized tests, and nine tenths in the libraries.
set(LUMBRA_BATCH 16 CACHE STRING "Sources compiled together in one object")
function(lumbra_batched_sources name out)
    set(sources ${ARGN})
    list(LENGTH sources files)
    if(LUMBRA_BATCH LESS_EQUAL 1 OR files LESS_EQUAL 1)
        set(${out} ${sources} PARENT_SCOPE)
        return()
    endif()
    list(SORT sources)
    set(alone)
    set(batched)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} own_moc REGEX "Q_OBJECT" LIMIT_COUNT 1)
        if(own_moc)
            list(APPEND alone ${source})
        else()
            list(APPEND batched ${source})
        endif()
    endforeach()
    set(result ${alone})
    set(index 0)
    set(count 0)
    set(content "")
    list(LENGTH batched total)
    foreach(source IN LISTS batched)
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
        string(APPEND content "#include \"${relative}\"\n")
        math(EXPR count "${count} + 1")
        math(EXPR total "${total} - 1")
        if(count EQUAL LUMBRA_BATCH OR total EQUAL 0)
            set(batch ${CMAKE_CURRENT_BINARY_DIR}/${name}_batch${index}.cpp)
            file(CONFIGURE OUTPUT ${batch} CONTENT "${content}")
            if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
                # GCC takes a file included into its batch for a header, and a type in the
                # file's anonymous namespace used by a class of its own (a test fixture's test)
                # for a header's type given internal linkage.
                set_source_files_properties(${batch} PROPERTIES COMPILE_OPTIONS
                                                                -Wno-subobject-linkage)
            endif()
            list(APPEND result ${batch})
            math(EXPR index "${index} + 1")
            set(count 0)
            set(content "")
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# lumbra_folder_tests(<name> [DEPS libs...] [LABELS labels...] [FOLDER sub])
# Builds every .cpp of the current folder's tests/ (or of tests/<sub>/) into one test program.
# Each program runs with a private HOME and XDG folders (see testsupport/) and can read the
# built English language library. Nothing is built when BUILD_TESTING is off.
function(lumbra_folder_tests name)
    cmake_parse_arguments(ARG "" "FOLDER" "DEPS;LABELS" ${ARGN})
    set(folder ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    if(ARG_FOLDER)
        set(folder ${folder}/${ARG_FOLDER})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    if(NOT sources OR NOT BUILD_TESTING)
        return()
    endif()
    lumbra_batched_sources(${name} sources ${sources})
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} lumbra_testmain)
    lumbra_build_paths(${name} ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
    # The tests' own code is compiled lightly optimised: with -O2 a test object (gtest's macros
    # and Qt's widgets) takes three to four times as long to compile, for code that runs once.
    # The libraries under test keep the build's optimisation.
    target_compile_options(${name} PRIVATE -Og)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT LUMBRA_SANITIZE)
        # GCC's flow analysis at -Og reports false "may be used uninitialized" reads (the
        # sanitized build turns the warning off for everything already).
        target_compile_options(${name} PRIVATE -Wno-maybe-uninitialized)
    endif()
    add_dependencies(${name} lumbra_language_English)
    if("gl" IN_LIST ARG_LABELS)
        add_test(NAME ${name} COMMAND ${LUMBRA_ON_DISPLAY} $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    # Under the sanitizers a program runs two to three times as long (the picture loaders' tests
    # took close to ten minutes on a loaded machine).
    if(LUMBRA_SANITIZE)
        set_tests_properties(${name} PROPERTIES TIMEOUT 1500)
    else()
        set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    endif()
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()
