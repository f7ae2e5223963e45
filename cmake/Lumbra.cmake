# Helpers shared by every folder: one static library per folder, one GoogleTest
# program per folder's tests/ registered with ctest.

# lumbra_folder_library(<name> [DEPS libs...] [EXCLUDE files...])
# Builds every .cpp of the current folder into the static library <name>; a program's main.cpp
# and the files named in EXCLUDE (those of a smaller library of the folder) stay out of it.
function(lumbra_folder_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    list(TRANSFORM ARG_EXCLUDE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    if(ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${ARG_EXCLUDE})
    endif()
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

# lumbra_module_exports(<module> <names...>)
# Registers the test that the module exports exactly the entry points named.
function(lumbra_module_exports target)
    if(BUILD_TESTING)
        add_test(NAME ${target}_exports COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-exports
                                                $<TARGET_FILE:${target}> ${ARGN})
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
                 ${CMAKE_SOURCE_DIR}/cmake/ModuleExports.map)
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
# compiles each file alone; scripts/build-unbatched builds so, which finds a file that lacks an
# #include its batch-mates made for it). Sixteen rather than eight: what an object emits for the
# inline functions and templates of those headers (and, in the sanitized build, their checks) is
# emitted again in every object, so that sixteen files in one object took about three quarters
# of the CPU time of two objects of eight in the sanitized tests, and nine tenths in the
# libraries.
#
# Where a batch ends depends on its own files, not on the files before it: in path order, a batch
# takes half of LUMBRA_BATCH files, then ends at the first further file whose path in the
# checkout hashes to 0 modulo half of LUMBRA_BATCH, or at twice LUMBRA_BATCH files. So a batch
# holds LUMBRA_BATCH files on average and, but for a library's last, never fewer than half.
# Each batch is named by the hash of its first file's path. A file added or removed changes its
# own batch (now and then the next one too, until a hash boundary falls in step again); every
# other batch keeps its name and content, so it neither recompiles nor misses the compiler
# cache. Cut by count instead, one file added shifted every later batch of its library.
set(LUMBRA_BATCH 16 CACHE STRING "Sources compiled together in one object")
function(lumbra_batched_sources name out)
    set(sources ${ARGN})
    list(LENGTH sources files)
    if(LUMBRA_BATCH LESS_EQUAL 1 OR files LESS_EQUAL 1)
        set(${out} ${sources} PARENT_SCOPE)
        return()
    endif()
    set(alone)
    set(batched)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} own_moc REGEX "Q_OBJECT" LIMIT_COUNT 1)
        if(own_moc)
            list(APPEND alone ${source})
        else()
            file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
            list(APPEND batched ${relative})
        endif()
    endforeach()
    list(SORT batched)
    math(EXPR least "${LUMBRA_BATCH} / 2")
    math(EXPR cap "${LUMBRA_BATCH} * 2")
    set(result ${alone})
    set(written)
    set(count 0)
    set(content "")
    set(key "")
    list(LENGTH batched total)
    foreach(relative IN LISTS batched)
        string(SHA1 hash ${relative})
        if(count EQUAL 0)
            string(SUBSTRING ${hash} 0 10 key)
        endif()
        string(APPEND content "#include \"${relative}\"\n")
        math(EXPR count "${count} + 1")
        math(EXPR total "${total} - 1")
        string(SUBSTRING ${hash} 0 7 head)
        math(EXPR boundary "0x${head} % ${least}")
        if((boundary EQUAL 0 AND count GREATER least) OR count EQUAL cap OR total EQUAL 0)
            set(batch ${CMAKE_CURRENT_BINARY_DIR}/${name}_batch_${key}.cpp)
            file(CONFIGURE OUTPUT ${batch} CONTENT "${content}")
            if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
                # GCC takes a file included into its batch for a header, and a type in the
                # file's anonymous namespace used by a class of its own (a test fixture's test)
                # for a header's type given internal linkage.
                set_source_files_properties(${batch} PROPERTIES COMPILE_OPTIONS
                                                                -Wno-subobject-linkage)
            endif()
            list(APPEND result ${batch})
            list(APPEND written ${batch})
            set(count 0)
            set(content "")
        endif()
    endforeach()
    # Batches of an earlier configure that no longer exist go, so the build folder shows the
    # batches that are built.
    file(GLOB stale ${CMAKE_CURRENT_BINARY_DIR}/${name}_batch*.cpp)
    if(written)
        list(REMOVE_ITEM stale ${written})
    endif()
    if(stale)
        file(REMOVE ${stale})
    endif()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# lumbra_folder_tests(<name> [DEPS libs...] [LABELS labels...] [FOLDER sub]
#                     [MEDIA_TESTS Suite.Test...])
# Builds every .cpp of the current folder's tests/ (or of tests/<sub>/) into one test program.
# Each program runs with a private HOME and XDG folders (see testsupport/) and can read the
# built English language library. Nothing is built when BUILD_TESTING is off.
#
# The label "media" marks the tests that play movies or sounds through Qt Multimedia, whose
# GStreamer has been seen to deadlock now and then under load: scripts/test gives those, and
# only those, a second run. A program whose every test plays media carries the label itself;
# a program with some such tests names them in MEDIA_TESTS (Suite.Test, or Suite.* for a whole
# suite): they run as the test <name>_media (label "media"), and the program's test <name> runs
# all the others, with no second run. The media test fails when its names select no test, or
# when they are full names and fewer tests ran than they name (one renamed).
function(lumbra_folder_tests name)
    cmake_parse_arguments(ARG "" "FOLDER" "DEPS;LABELS;MEDIA_TESTS" ${ARGN})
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
    if(LUMBRA_SANITIZE)
        # The tests' own code is not instrumented; the code under test keeps both sanitizers,
        # which the program links. The checks on GoogleTest's and Qt's inline code, emitted
        # again in every test object, made a test object take twice as long to compile.
        target_compile_options(${name} PRIVATE -fno-sanitize=all)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT LUMBRA_SANITIZE)
        # GCC's flow analysis at -Og reports false "may be used uninitialized" reads (the
        # sanitized build turns the warning off for everything already).
        target_compile_options(${name} PRIVATE -Wno-maybe-uninitialized)
    endif()
    add_dependencies(${name} lumbra_language_English)
    set(launcher)
    if("gl" IN_LIST ARG_LABELS)
        set(launcher ${LUMBRA_ON_DISPLAY})
    endif()
    set(tests ${name})
    if(ARG_MEDIA_TESTS)
        if("media" IN_LIST ARG_LABELS)
            message(FATAL_ERROR "${name}: MEDIA_TESTS names some tests of a program labelled media")
        endif()
        list(JOIN ARG_MEDIA_TESTS ":" media)
        list(LENGTH ARG_MEDIA_TESTS media_count)
        add_test(NAME ${name} COMMAND ${launcher} $<TARGET_FILE:${name}> --gtest_filter=-${media})
        add_test(NAME ${name}_media COMMAND ${launcher} $<TARGET_FILE:${name}>
                                            --gtest_filter=${media})
        set_tests_properties(${name}_media PROPERTIES LABELS "${ARG_LABELS};media")
        if(NOT media MATCHES "[*?]")
            set_tests_properties(${name}_media PROPERTIES ENVIRONMENT
                                 LUMBRA_EXPECTED_TESTS=${media_count})
        endif()
        list(APPEND tests ${name}_media)
    else()
        add_test(NAME ${name} COMMAND ${launcher} $<TARGET_FILE:${name}>)
    endif()
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    # The limit ends a program that hangs. The longest sanitized program takes about four
    # minutes; ten leave room for a loaded machine without letting a hang cost half an hour.
    set_tests_properties(${tests} PROPERTIES TIMEOUT 600)
endfunction()

# lumbra_runtime_modules(<library> <targets...>)
# The library's code loads the modules named (or starts the helper programs named) at run time.
# Every program that links the library, a test program of code above it as much as lumbra
# itself, is built after them, so that what it loads is there when it runs. The order is put on
# the programs and not on the library: a library that waits for a module holds back the compile
# of every library above it until that module has linked.
function(lumbra_runtime_modules library)
    set_property(TARGET ${library} APPEND PROPERTY LUMBRA_RUNTIME_MODULES ${ARGN})
endfunction()

# The libraries a target links, directly and through the libraries it links (a static library's
# own libraries are linked into every program that links it).
function(lumbra_linked_libraries target out)
    set(seen)
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        get_target_property(linked ${current} LINK_LIBRARIES)
        if(NOT linked)
            continue()
        endif()
        foreach(library IN LISTS linked)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
            if(NOT TARGET "${library}")
                continue()
            endif()
            get_target_property(aliased ${library} ALIASED_TARGET)
            if(aliased)
                set(library ${aliased})
            endif()
            get_target_property(imported ${library} IMPORTED)
            if(imported OR library IN_LIST seen)
                continue()
            endif()
            list(APPEND seen ${library})
            list(APPEND queue ${library})
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(lumbra_targets_of folder out)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder IN LISTS subfolders)
        lumbra_targets_of(${subfolder} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Run once every folder has been read: gives each program the modules its libraries load.
function(lumbra_attach_runtime_modules)
    lumbra_targets_of(${CMAKE_SOURCE_DIR} targets)
    set(modules_of_all)
    foreach(target IN LISTS targets)
        get_target_property(modules ${target} LUMBRA_RUNTIME_MODULES)
        if(modules)
            list(APPEND modules_of_all ${modules})
        endif()
    endforeach()
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        # A helper program that is itself loaded or started by the code it links (a decoder
        # over the image library) must not wait for itself.
        if(NOT type STREQUAL "EXECUTABLE" OR target IN_LIST modules_of_all)
            continue()
        endif()
        lumbra_linked_libraries(${target} libraries)
        set(needed)
        foreach(library IN LISTS libraries)
            get_target_property(modules ${library} LUMBRA_RUNTIME_MODULES)
            if(modules)
                list(APPEND needed ${modules})
            endif()
        endforeach()
        if(needed)
            list(REMOVE_DUPLICATES needed)
            add_dependencies(${target} ${needed})
        endif()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL lumbra_attach_runtime_modules)
