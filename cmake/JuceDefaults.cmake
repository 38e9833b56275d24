# The JUCE configuration of every target that compiles JUCE modules, written once.
# Debian's JUCE strips FLAC and Ogg; the product needs neither a browser nor curl.
add_library(vantrel_juce_defaults INTERFACE)
target_compile_definitions(vantrel_juce_defaults INTERFACE
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)
