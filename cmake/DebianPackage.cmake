# `cpack -G DEB` in a Release build folder makes newtlark_<version>_amd64.deb,
# installing to /usr: the LV2 and VST3 bundles, the Standalone program with its
# menu entry and icon, the command-line tool with its man page, and the
# copyright file. dpkg-shlibdeps works out Depends from the binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME newtlark)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Oxbend Plugins")
set(CPACK_PACKAGE_CONTACT "Oxbend Plugins <plugins@oxbend.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo tape-echo effect plug-in (LV2, VST3, Standalone)")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The package is one piece: every install component goes into it.
set(CPACK_DEB_COMPONENT_INSTALL OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps sees only the libraries the binaries link. JUCE opens the X11 client
# library and the extensions its windows use (shared memory, cursors, screens, screen
# saver) with dlopen when a window opens, in the Standalone program and in the plug-ins
# inside a host; cpack adds what dpkg-shlibdeps finds to this list.
# packaging/check-package compares it with the library names the binaries carry.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxss1")
# The summary above becomes the first line of the description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Newtlark is a stereo tape echo: tape-like delay lines with wow, flutter and
drift, saturated repeats, tone darkening with delay time, a high/low-pass
filter pair, ping-pong, a six-second memory ghost, six pitch glide curves,
three compressor modes, stereo width, dry/wet and output level, with free
delay times of 80 to 800 ms or tempo sync.

This package holds the LV2 and VST3 plug-ins, a Standalone program with a
menu entry, and the newtlark command-line tool, which renders audio files
through the effect. The tool reads WAV (16, 24 and 32-bit PCM, 32 and 64-bit
float, WAVE_FORMAT_EXTENSIBLE), AIFF, FLAC and Ogg Vorbis, mono or stereo,
and writes WAV, AIFF, FLAC or Ogg Vorbis (16 or 24-bit PCM or 32-bit float);
it reads the user presets from the plug-in's XML preset file and draws the
plug-in window into a PNG picture.")

include(CPack)
