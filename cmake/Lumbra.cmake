# Helpers shared by every folder: one static library per folder, one GoogleTest
# program per folder's tests/ registered with ctest.

# Build time: CI builds everything from a clean clone on two cores, so headers are not parsed
# again for every file.
# - LUMBRA_PRECOMPILED_HEADERS: the standard library and Qt are compiled once into a
#   precompiled header that every target reuses (lumbra_precompile_headers() below): one with
#   Qt Core for the targets without a user interface, one with Qt Gui and Widgets too, and one
#   with GoogleTest added for the test programs. A header is only reused where the compiler
#   flags are the anchor's, which the project-wide flags give; -Winvalid-pch (with
#   LUMBRA_WERROR) fails a build that loses it.
# - LUMBRA_UNITY_BUILD: a folder's library and test program compile their sources in batches.
#   A file that cannot share a batch with others is named in its helper's NO_UNITY list.
# Both are off by default: with the precompiled headers GCC 12 gives false -Warray-bounds
# warnings on std::string in some files, and batches still meet clashing file-scope names.
option(LUMBRA_PRECOMPILED_HEADERS "Reuse precompiled standard library, Qt and GoogleTest headers"
       OFF)
option(LUMBRA_UNITY_BUILD "Compile each folder's sources in batches (unity build)" OFF)

set(LUMBRA_PCH_CORE
    <algorithm> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <mutex> <optional> <set> <string> <string_view>
    <thread> <utility> <vector>
    <QByteArray> <QCoreApplication> <QDir> <QElapsedTimer> <QFile> <QObject> <QPointer>
    <QProcess> <QString> <QStringList> <QThread> <QTimer>)
set(LUMBRA_PCH_GUI ${LUMBRA_PCH_CORE}
    <QColor> <QImage> <QPainter>
    <QApplication> <QCheckBox> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit> <QListWidget>
    <QPushButton> <QVBoxLayout> <QWidget>)
set(LUMBRA_PCH_TEST ${LUMBRA_PCH_GUI} <QTemporaryDir> <gtest/gtest.h>)

# The libraries a target links, directly or through others (names only).
function(_lumbra_linked_closure target out_var)
    set(seen)
    set(stack ${target})
    while(stack)
        list(POP_BACK stack item)
        if(NOT TARGET ${item} OR item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        # The target's own links, then what its dependencies pass on to their users.
        if(item STREQUAL target)
            get_target_property(links ${item} LINK_LIBRARIES)
        else()
            set(links)
        endif()
        get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links interface)
            if(link AND NOT link MATCHES "-NOTFOUND$" AND NOT link MATCHES "^\\$<LINK_ONLY:")
                list(APPEND stack ${link})
            endif()
        endforeach()
    endwhile()
    set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

# lumbra_precompile_headers(<target>)
# Lets <target> reuse the precompiled header that fits the libraries it links: GoogleTest, Qt
# Widgets or Qt Core. A target without Qt (nor a target with LUMBRA_NO_PCH set) keeps to plain
# headers, since its flags differ from the anchors'.
function(lumbra_precompile_headers target)
    get_target_property(skip ${target} LUMBRA_NO_PCH)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT LUMBRA_PRECOMPILED_HEADERS OR skip OR own OR reused)
        return()
    endif()
    _lumbra_linked_closure(${target} linked)
    if("GTest::gtest" IN_LIST linked OR "GTest::GTest" IN_LIST linked)
        set(kind test)
        set(anchor_links Qt6::Widgets GTest::gtest)
    elseif("Qt6::Widgets" IN_LIST linked OR "Qt6::Gui" IN_LIST linked)
        set(kind gui)
        set(anchor_links Qt6::Widgets)
    elseif("Qt6::Core" IN_LIST linked)
        set(kind core)
        set(anchor_links Qt6::Core)
    else()
        return()
    endif()
    set(anchor lumbra_pch_${kind})
    if(NOT TARGET ${anchor})
        # The anchor compiles the header once; its one source is empty.
        set(source ${CMAKE_BINARY_DIR}/pch/${kind}.cpp)
        file(CONFIGURE OUTPUT ${source} CONTENT "// Precompiled headers only.\n")
        add_library(${anchor} STATIC ${source})
        target_link_libraries(${anchor} PRIVATE ${anchor_links})
        string(TOUPPER ${kind} upper)
        target_precompile_headers(${anchor} PRIVATE ${LUMBRA_PCH_${upper}})
        set_target_properties(${anchor} PROPERTIES AUTOMOC OFF LUMBRA_NO_PCH ON)
    endif()
    target_precompile_headers(${target} REUSE_FROM ${anchor})
endfunction()

# Applies lumbra_precompile_headers() to every C++ library and program defined in <folder> and
# below; the top-level CMakeLists.txt calls it once at its end, when every link is known.
function(lumbra_precompile_headers_everywhere folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(imported ${target} IMPORTED)
        if(NOT imported AND type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            lumbra_precompile_headers(${target})
        endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder IN LISTS subfolders)
        lumbra_precompile_headers_everywhere(${subfolder})
    endforeach()
endfunction()

# Compiles <target>'s sources in batches when LUMBRA_UNITY_BUILD is on, but for the given files.
function(_lumbra_unity target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${LUMBRA_UNITY_BUILD})
    if(LUMBRA_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC takes every source of a batch for a header and warns when a class of that source
        # holds a type of its anonymous namespace; only a header can break the one-definition
        # rule that way, and a source in a batch is none.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    if(ARGN)
        set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
                                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
endfunction()

# lumbra_folder_library(<name> [DEPS libs...] [NO_UNITY files...])
# Builds every .cpp of the current folder into the static library <name>; a program's main.cpp
# stays out of it. NO_UNITY names files (relative to the folder) compiled on their own.
function(lumbra_folder_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;NO_UNITY" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT sources)
        # A folder whose code is still to come builds as an empty library.
        set(sources ${CMAKE_BINARY_DIR}/empty.cpp)
        file(CONFIGURE OUTPUT ${sources} CONTENT "[[maybe_unused]] static int placeholder;\n")
    endif()
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    _lumbra_unity(${name} ${ARG_NO_UNITY})
endfunction()

# lumbra_folder_tests(<name> [DEPS libs...] [LABELS labels...] [NO_UNITY files...])
# Builds every .cpp of the current folder's tests/ into one test program (NO_UNITY as above,
# e.g. tests/SomeTest.cpp).
# Each program runs with a private HOME and XDG folders (see testsupport/) and can read the
# built English language library. Nothing is built when BUILD_TESTING is off.
function(lumbra_folder_tests name)
    cmake_parse_arguments(ARG "" "" "DEPS;LABELS;NO_UNITY" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(NOT sources OR NOT BUILD_TESTING)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} lumbra_testmain)
    target_compile_definitions(${name} PRIVATE
        LUMBRA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        LUMBRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        LUMBRA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(${name} lumbra_language_English)
    _lumbra_unity(${name} ${ARG_NO_UNITY})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()
