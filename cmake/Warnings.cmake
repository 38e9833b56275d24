# The project's warning policy, linked into every target of the project's own code.
# JUCE code (the plug-in's shared code, and whatever links it) also gets JUCE's recommended
# warning flags; JUCE's own module sources are exempt from VANTREL_WERROR.
add_library(vantrel_warnings INTERFACE)
target_compile_options(vantrel_warnings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow>
    $<$<AND:$<BOOL:${VANTREL_WERROR}>,$<CXX_COMPILER_ID:GNU,Clang>>:-Werror>)
if(VANTREL_SANITIZE)
    # Under the sanitizers' instrumentation GCC's flow analysis reports reads of uninitialised
    # members inside the standard library (std::regex's states) that cannot happen; the other
    # builds keep the warning.
    target_compile_options(vantrel_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
endif()

# vantrel_exempt_juce_sources_from_werror(): in the calling directory, JUCE's module sources
# keep their warnings as warnings (a newer compiler may warn in code we do not own).
function(vantrel_exempt_juce_sources_from_werror)
    if(VANTREL_WERROR AND JUCE_MODULES_DIR)
        file(GLOB juceModuleSources "${JUCE_MODULES_DIR}/*/*.cpp")
        set_source_files_properties(${juceModuleSources} PROPERTIES COMPILE_OPTIONS "-Wno-error")
    endif()
endfunction()
