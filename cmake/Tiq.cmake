# One static library per source folder; sources are picked up by globbing so that a new unit
# needs no edit here (CONFIGURE_DEPENDS re-globs on every build).
function(tiq_library name folder)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS
        ${folder}/*.cpp ${folder}/*.h ${folder}/*.c ${folder}/*.qrc)
    # A folder whose first unit has not arrived yet is an interface library, so that the
    # dependency graph can be laid down once.
    set(has_unit FALSE)
    foreach(f ${srcs})
        if(f MATCHES "\\.(cpp|c)$")
            set(has_unit TRUE)
        endif()
    endforeach()
    if(has_unit)
        add_library(${name} STATIC ${srcs})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    endif()
endfunction()

# Qt6::Test puts absolute source and build paths into every test unit, which defeats ccache
# between clones; this target gives the same headers and library with relative paths.
add_library(QtTestRelocatable INTERFACE)
target_include_directories(QtTestRelocatable SYSTEM INTERFACE
    $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(QtTestRelocatable INTERFACE $<TARGET_FILE:Qt6::Test> Qt6::Widgets)
target_compile_definitions(QtTestRelocatable INTERFACE
    QT_TESTLIB_LIB QT_TESTCASE_BUILDDIR="." QT_TESTCASE_SOURCEDIR=".")

# tests/<area>/tst_<unit>.cpp -> one executable per unit, linked against the area's libraries.
function(tiq_tests area)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/tst_*.cpp)
    foreach(src ${tests})
        get_filename_component(unit ${src} NAME_WE)
        set(target ${area}_${unit})
        add_executable(${target} ${src})
        set_target_properties(${target} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
        target_link_libraries(${target} PRIVATE tiq_testsupport ${ARG_LIBS})
        add_test(NAME ${target} COMMAND ${target})
        set_tests_properties(${target} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TIQ_BUILD_DIR=${CMAKE_BINARY_DIR};TIQ_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
            TIMEOUT 300)
    endforeach()
endfunction()
