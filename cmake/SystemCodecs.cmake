# Toolchain fragment for the nested CMake run that builds JUCE's juceaide helper.
# The JUCE source tree we use lacks JUCE's bundled zlib, libpng and libjpeg, so
# juceaide (which links juce_graphics) must use the system libraries instead.
# That nested run inherits only the environment, which is why this lives in a
# toolchain file rather than in the main project.
set(CMAKE_CXX_FLAGS_INIT
    "-DJUCE_INCLUDE_ZLIB_CODE=0 -DJUCE_INCLUDE_PNGLIB_CODE=0 -DJUCE_INCLUDE_JPEGLIB_CODE=0 -DJUCE_USE_FLAC=0 -DJUCE_USE_OGGVORBIS=0")
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "-lpng -ljpeg -lz")
