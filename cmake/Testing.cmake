enable_testing()
if(WIN32)
    # Debian ships GoogleTest's sources: built here with the Windows compiler.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# The user's documents folder on Windows is one per user (per prefix under Wine), not per process:
# test processes that write the preset folder there take turns.
set(VANTREL_DOCUMENTS_LOCK "")
if(WIN32)
    set(VANTREL_DOCUMENTS_LOCK RESOURCE_LOCK user_documents)
endif()

# vantrel_add_test(<name> [USES_DOCUMENTS] SOURCES <files...> LIBRARIES <targets...>)
# One GoogleTest binary, its cases discovered by CTest and run from the build tree.
# USES_DOCUMENTS: its processes write the preset folder in the user's documents.
function(vantrel_add_test name)
    cmake_parse_arguments(ARG "USES_DOCUMENTS" "" "SOURCES;LIBRARIES" ${ARGN})
    set(properties "")
    if(ARG_USES_DOCUMENTS AND VANTREL_DOCUMENTS_LOCK)
        set(properties PROPERTIES ${VANTREL_DOCUMENTS_LOCK})
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gmock vantrel_warnings)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE VANTREL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    if(CMAKE_CROSSCOMPILING)
        # Listed when CTest runs, under Wine, not at build time.
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST ${properties})
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${properties})
    endif()
endfunction()
