# Resource compilation: language libraries and the resources carried by programs. Both run
# lumbra-rc (platform/rc) over a folder of text sources (see docs/resource-format.md) and
# stamp them with the project's version.

# The files and folders of a source folder, so that adding, changing or removing any of them
# compiles the folder again.
function(_lumbra_resource_inputs folder out_var)
    file(GLOB_RECURSE inputs CONFIGURE_DEPENDS LIST_DIRECTORIES true "${folder}/*")
    set(${out_var} "${folder}" ${inputs} PARENT_SCOPE)
endfunction()

# lumbra_language_library(<Language> <source folder>)
# Builds ${LUMBRA_SHARE_DIR}/lumbra.<Language>.res as part of ALL (target
# lumbra_language_<Language>).
function(lumbra_language_library language folder)
    get_filename_component(folder "${folder}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    _lumbra_resource_inputs("${folder}" inputs)
    set(out "${LUMBRA_SHARE_DIR}/lumbra.${language}.res")
    add_custom_command(
        OUTPUT "${out}"
        COMMAND lumbra-rc --version ${PROJECT_VERSION} -o "${out}" "${folder}"
        DEPENDS lumbra-rc ${inputs}
        COMMENT "Compiling the ${language} language library"
        VERBATIM)
    add_custom_target(lumbra_language_${language} ALL DEPENDS "${out}")
endfunction()

# _lumbra_names_header(<target> <source folder> <lumbra-rc option> <header name> <what>)
# Writes ${CMAKE_BINARY_DIR}/generated/resources/<header name> with lumbra-rc's <option> and makes
# <target> an interface library that provides it and builds it before whatever links <target>.
# The header is written again when a source changes, but lumbra-rc leaves the file untouched
# when no name or number changed, so that editing a text's wording compiles no code again.
function(_lumbra_names_header target folder option header what)
    get_filename_component(folder "${folder}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    _lumbra_resource_inputs("${folder}" inputs)
    set(include_dir "${CMAKE_BINARY_DIR}/generated")
    set(out "${include_dir}/resources/${header}")
    file(MAKE_DIRECTORY "${include_dir}/resources")
    add_custom_command(
        OUTPUT "${out}"
        COMMAND lumbra-rc ${option} "${out}" "${folder}"
        DEPENDS lumbra-rc ${inputs}
        COMMENT "Naming the ${what} of ${folder}"
        VERBATIM)
    add_custom_target(${target}_header DEPENDS "${out}")
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${include_dir}")
    # Followed by every library that links <target>, so the header exists before they compile.
    add_dependencies(${target} ${target}_header)
endfunction()

# lumbra_text_ids(<target> <source folder>)
# "resources/TextIds.h": the numbers of the folder's texts by their names. A library that refers
# to texts links <target> and includes the header.
function(lumbra_text_ids target folder)
    _lumbra_names_header(${target} "${folder}" --header TextIds.h texts)
endfunction()

# lumbra_command_ids(<target> <source folder>)
# "resources/CommandIds.h": the command numbers of every window by their names, from the
# folder's commands*.txt. A library that refers to commands links <target> (the core does, for
# everything above it) and includes the header.
function(lumbra_command_ids target folder)
    _lumbra_names_header(${target} "${folder}" --command-header CommandIds.h commands)
endfunction()

# lumbra_attach_resources(<executable target> <source folder>)
# Compiles the folder and attaches it to the program after every link. A change of the
# sources alone links the program again, so the attached container is never stale.
function(lumbra_attach_resources target folder)
    get_filename_component(folder "${folder}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    _lumbra_resource_inputs("${folder}" inputs)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.res")
    add_custom_command(
        OUTPUT "${out}"
        COMMAND lumbra-rc --version ${PROJECT_VERSION} -o "${out}" "${folder}"
        DEPENDS lumbra-rc ${inputs}
        COMMENT "Compiling the resources of ${target}"
        VERBATIM)
    add_custom_target(${target}_resources DEPENDS "${out}")
    add_dependencies(${target} ${target}_resources)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${out}")
    add_custom_command(
        TARGET ${target} POST_BUILD
        COMMAND lumbra-rc --attach "$<TARGET_FILE:${target}>" "${out}"
        VERBATIM)
endfunction()
