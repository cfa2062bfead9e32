# Most of a library unit's compile time is parsing the same Qt headers: a cold build compiles
# each library's units in batches, one compiler run per batch. CMake's own UNITY_BUILD names
# the units by absolute path, so a batch would never hit the compiler cache from another clone
# folder; these batch files name them relative to src/, which is on every library's include path.
option(TIQ_UNITY_BUILD "Compile the libraries' units in batches" ON)
set(TIQ_UNITY_BATCH_SIZE 8 CACHE STRING "Library units compiled in one batch")
# Units compiled on their own, relative to src/: each holds a file-local name that another unit
# of its folder also uses, or includes X11's headers, whose macros (None, Status...) break Qt's
# headers in the units after it. A batch that fails with "redefinition of {anonymous}::..." or
# "call of overloaded ... is ambiguous" names the unit to add here (or build with
# -DTIQ_UNITY_BUILD=OFF to see the units one by one).
set(TIQ_UNITY_ALONE
    core/DictRules.cpp core/GridWindowApi.cpp core/SystemTables.cpp
    grid/LockKeys.cpp grid/TJWizard.cpp
    mainwin/main_desktop.cpp mainwin/main_tools.cpp mainwin/main_tree.cpp
    shop/Globalsjxc_lookup.cpp stock/ShopStats.cpp
)

function(tiq_unity_batches name srcs_var)
    if(NOT TIQ_UNITY_BUILD)
        return()
    endif()
    set(units "")
    foreach(f ${${srcs_var}})
        if(f MATCHES "\\.cpp$")
            file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${f})
            if(NOT rel IN_LIST TIQ_UNITY_ALONE)
                list(APPEND units ${f})
            endif()
        endif()
    endforeach()
    list(LENGTH units n)
    if(n LESS 2)
        return()
    endif()
    list(SORT units)
    set(batches "")
    set(content "")
    set(count 0)
    set(index 0)
    foreach(f ${units})
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${f})
        string(APPEND content "#include \"${rel}\"\n")
        math(EXPR count "${count} + 1")
        if(count EQUAL TIQ_UNITY_BATCH_SIZE)
            set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches/batch_${index}.cpp)
            file(CONFIGURE OUTPUT ${out} CONTENT "${content}" @ONLY)
            list(APPEND batches ${out})
            set(content "")
            set(count 0)
            math(EXPR index "${index} + 1")
        endif()
    endforeach()
    if(count GREATER 0)
        set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches/batch_${index}.cpp)
        file(CONFIGURE OUTPUT ${out} CONTENT "${content}" @ONLY)
        list(APPEND batches ${out})
    endif()
    set_source_files_properties(${units} PROPERTIES HEADER_FILE_ONLY ON)
    set(${srcs_var} ${${srcs_var}} ${batches} PARENT_SCOPE)
endfunction()

# One library per source folder; sources are picked up by globbing so that a new unit
# needs no edit here (CONFIGURE_DEPENDS re-globs on every build). TIQ_LIBRARY_KIND: see the
# top-level CMakeLists.txt.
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
        tiq_unity_batches(${name} srcs)
        add_library(${name} ${TIQ_LIBRARY_KIND} ${srcs})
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
        target_link_libraries(${target} PRIVATE tiq_testsupport tiq_noprinters ${ARG_LIBS})
        add_test(NAME ${target} COMMAND ${target})
        # The limits only catch a test that hangs: a machine loaded several times over (a
        # parallel build beside the suite) makes the long tests take many times their usual
        # minutes, and Qt Test's own limit for one test function (5 minutes) goes with ctest's.
        set_tests_properties(${target} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TIQ_BUILD_DIR=${CMAKE_BINARY_DIR};TIQ_SOURCE_DIR=${PROJECT_SOURCE_DIR};QTEST_FUNCTION_TIMEOUT=1800000"
            TIMEOUT 1800)
    endforeach()
endfunction()
