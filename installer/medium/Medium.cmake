# The installation medium of the tool set: build/medium/ with the installer `setup`, its
# Setup.inf, the template package Setup.dat and Data.bin, a zip of bin/ with the programs,
# the resource library, the data files, the manual and the licence. Made by the target
# `medium`, defined once every folder of the project is read, so that a program added later
# in the tree (Kilnet) is found when it exists.
function(kvd_add_medium)
    set(medium ${CMAKE_BINARY_DIR}/medium)
    set(stage ${CMAKE_BINARY_DIR}/medium-stage)
    set(src ${PROJECT_SOURCE_DIR}/installer/medium)
    set(KVD_MEDIUM_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0")
    if(PROJECT_VERSION_PATCH)
        set(KVD_MEDIUM_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
    endif()

    set(programs KVD-Manager kvd KVD_ResDll kvd-setup-remove)
    set(KVD_MEDIUM_KILNET "")
    if(TARGET Kilnet)
        list(APPEND programs Kilnet)
        # Kilnet registers its D-Bus activation file itself, and takes it away on removal.
        set(KVD_MEDIUM_KILNET "[USER_ACTION_START]\nKilnet = -RegServer|-UnregServer\n")
    endif()
    configure_file(${src}/Setup.inf.in ${CMAKE_BINARY_DIR}/medium-Setup.inf @ONLY)

    # Each program on the medium carries its file version for the package's File table.
    set(note ${CMAKE_BINARY_DIR}/kvd-version-note.cpp)
    file(CONFIGURE OUTPUT ${note} CONTENT
        "// Made by the build: the file version of the programs on the installation medium.
#include \"${PROJECT_SOURCE_DIR}/installer/VersionNote.h\"
KVDSETUP_VERSION_NOTE(\"${KVD_MEDIUM_VERSION}.0\", \"1033\");
")
    foreach(p IN LISTS programs ITEMS setup)
        target_sources(${p} PRIVATE ${note})
    endforeach()

    set(copy_programs)
    foreach(p IN LISTS programs)
        list(APPEND copy_programs COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${p}> ${stage}/bin/)
    endforeach()
    # The data files and the manual, as the programs find them beside themselves.
    file(GLOB data_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/*)
    set(copy_data)
    foreach(f IN LISTS data_files)
        list(APPEND copy_data COMMAND ${CMAKE_COMMAND} -E copy "${f}" ${stage}/bin/)
    endforeach()

    add_custom_command(
        OUTPUT ${medium}/Data.bin ${medium}/Setup.inf ${medium}/Setup.dat ${medium}/setup
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${medium}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/bin ${medium}
        ${copy_programs}
        ${copy_data}
        COMMAND ${CMAKE_COMMAND} -E copy ${src}/licence.txt ${stage}/bin/licence.txt
        COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar cf ${medium}/Data.bin --format=zip bin
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:setup> ${medium}/setup
        COMMAND ${CMAKE_COMMAND} -E copy ${KVD_BIN_DIR}/Setup.dat ${medium}/Setup.dat
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/medium-Setup.inf ${medium}/Setup.inf
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
        DEPENDS ${programs} setup setup-template ${src}/licence.txt ${data_files}
            ${CMAKE_BINARY_DIR}/medium-Setup.inf
        COMMENT "Making the installation medium in ${medium}"
        VERBATIM)
    add_custom_target(medium DEPENDS ${medium}/Data.bin)
endfunction()
