set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# LTO stays off day to day; a release build may turn it on with
# -DCMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE=ON.

# One binary for every x86-64 processor: the project targets plain x86-64, and the hot kernels
# are compiled once more per instruction level and chosen at run time (dsp/KernelLevel.h).
add_compile_options(-march=x86-64 -mtune=generic)

# Eigen's heap blocks (the engine's weights, histories and work matrices) start on a cache line,
# so that the kernels' 64-byte loads and stores never straddle two lines. Defined for every
# target alike: Eigen's inline allocation functions must agree across the program. Objects on
# the stack keep the 16 bytes that plain x86-64 code needs (the Windows compiler cannot align
# the stack any further).
add_compile_definitions(EIGEN_MAX_ALIGN_BYTES=64 EIGEN_MAX_STATIC_ALIGN_BYTES=16)

set(VANTREL_KERNEL_LEVELS x86_64 x86_64_v3 x86_64_v4)
# Kernel sums may use fused multiply-add (ISO C++ mode turns contraction off): any summation
# order in single precision is fine for audio.
set(VANTREL_KERNEL_FLAGS_x86_64 -march=x86-64 -ffp-contract=fast)
set(VANTREL_KERNEL_FLAGS_x86_64_v3 -march=x86-64-v3 -ffp-contract=fast)
set(VANTREL_KERNEL_FLAGS_x86_64_v4 -march=x86-64-v4 -mprefer-vector-width=512 -ffp-contract=fast)
if(WIN32)
    # The Windows ABI aligns the stack to 16 bytes only, and GCC may spill wide registers with
    # aligned moves; the assembler makes every vector move an unaligned one.
    foreach(level IN LISTS VANTREL_KERNEL_LEVELS)
        list(APPEND VANTREL_KERNEL_FLAGS_${level} -Wa,-muse-unaligned-vector-move)
    endforeach()
endif()

# vantrel_add_kernel_levels(<target> <sources...>)
# Compiles the sources once per level into <target>, each with its level's flags and with
# VANTREL_KERNEL_LEVEL naming the namespace that keeps the levels' symbols apart. Kernel
# sources include no header with inline code (no Eigen, no standard templates): the linker
# could otherwise keep one level's copy of an inline function for every caller.
function(vantrel_add_kernel_levels target)
    foreach(level IN LISTS VANTREL_KERNEL_LEVELS)
        set(objects ${target}_kernels_${level})
        add_library(${objects} OBJECT ${ARGN})
        target_include_directories(${objects} PRIVATE ${PROJECT_SOURCE_DIR})
        # Optimised in every build: the activations' clamps assume that sums contract into fused
        # multiply-adds where the level has them, which the compiler does only when optimising.
        target_compile_options(${objects} PRIVATE $<$<NOT:$<CONFIG:Release>>:-O2> ${VANTREL_KERNEL_FLAGS_${level}})
        target_compile_definitions(${objects} PRIVATE VANTREL_KERNEL_LEVEL=${level})
        target_link_libraries(${objects} PRIVATE vantrel_warnings)
        # Link-time optimisation would mix the levels' code again.
        set_target_properties(${objects} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:${objects}>)
    endforeach()
endfunction()

if(VANTREL_SANITIZE)
    # -O1 and line tables only: full debug information and -O2 made the template-heavy sources
    # (JSON, tests) three to four times slower to compile, and a report needs only the lines.
    add_compile_options(-fsanitize=${VANTREL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all -O1 -g1)
    add_link_options(-fsanitize=${VANTREL_SANITIZE})
endif()

# Coverage for libFuzzer in every library the fuzz targets link; the targets add the driver.
if(VANTREL_BUILD_FUZZERS)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
