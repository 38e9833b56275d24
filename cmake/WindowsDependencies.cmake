# Dependencies of the Windows cross build (see cmake/toolchains/mingw-w64-x86_64.cmake and
# tools/build-windows.sh). The header-only libraries come from Debian's Linux packages, named
# by their own folders: their CMake configs would put the host's /usr/include on the compiler's
# path, ahead of the mingw headers. The image libraries and zlib are static Windows builds made
# by tools/build-windows-deps.sh, in VANTREL_WINDOWS_DEPS_PREFIX, as is pugixml (Debian's
# development package has no Windows library).

set(VANTREL_WINDOWS_DEPS_PREFIX "" CACHE PATH "Prefix of the static Windows builds of zlib, libpng and libjpeg")
if(NOT EXISTS "${VANTREL_WINDOWS_DEPS_PREFIX}/lib/libpng16.a")
    message(FATAL_ERROR "VANTREL_WINDOWS_DEPS_PREFIX must name the prefix that "
                        "tools/build-windows-deps.sh prints")
endif()

add_library(Eigen3::Eigen INTERFACE IMPORTED)
set_target_properties(Eigen3::Eigen PROPERTIES INTERFACE_INCLUDE_DIRECTORIES /usr/include/eigen3)

# <nlohmann/json.hpp> needs the folder above nlohmann/: a folder of our own that holds only it.
set(vantrel_json_include ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${vantrel_json_include})
file(CREATE_LINK /usr/include/nlohmann ${vantrel_json_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${vantrel_json_include})

# JUCE's modules are sources; its CMake helpers and juceaide are the host's.
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "JUCE's CMake package")

function(vantrel_import_static_library name file)
    add_library(${name} STATIC IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES
        IMPORTED_LOCATION ${VANTREL_WINDOWS_DEPS_PREFIX}/lib/${file}
        INTERFACE_INCLUDE_DIRECTORIES ${VANTREL_WINDOWS_DEPS_PREFIX}/include)
endfunction()
vantrel_import_static_library(vantrel::zlib libz.a)
vantrel_import_static_library(vantrel::png libpng16.a)
vantrel_import_static_library(vantrel::jpeg libjpeg.a)
set_target_properties(vantrel::png PROPERTIES INTERFACE_LINK_LIBRARIES vantrel::zlib)
vantrel_import_static_library(pugixml::static libpugixml.a)
# Debian's JUCE links juce_core to plain "z": that name resolves to this zlib, not the linker's search.
add_library(z ALIAS vantrel::zlib)
