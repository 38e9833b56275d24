set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# LTO stays off day to day; a release build may turn it on with
# -DCMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE=ON.

if(VANTREL_X86_64_V3)
    add_compile_options(-march=x86-64-v3)
    set(VANTREL_TARGET_ARCH "x86-64-v3")
else()
    add_compile_options(-march=x86-64)
    set(VANTREL_TARGET_ARCH "x86-64")
endif()
add_compile_definitions(VANTREL_TARGET_ARCH="${VANTREL_TARGET_ARCH}")

if(VANTREL_SANITIZE)
    add_compile_options(-fsanitize=${VANTREL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${VANTREL_SANITIZE})
endif()

# Coverage for libFuzzer in every library the fuzz targets link; the targets add the driver.
if(VANTREL_BUILD_FUZZERS)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
