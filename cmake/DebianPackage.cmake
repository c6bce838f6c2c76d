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
# The summary above becomes the first line of the description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Newtlark is a stereo tape echo: tape-like delay lines with wow, flutter and
drift, saturated repeats, tone darkening with delay time, a high/low-pass
filter pair, ping-pong, a six-second memory ghost, six pitch glide curves,
three compressor modes, stereo width, dry/wet and output level, with free
delay times of 80 to 800 ms or tempo sync.

This package holds the LV2 and VST3 plug-ins, a Standalone program with a
menu entry, and the newtlark command-line tool that renders WAV files
through the effect.")

if(NEWTLARK_INSTALL_FOR_USER)
    # A per-user install writes into the home folder, which a package cannot.
    set(CPACK_ERROR_ON_ABSOLUTE_INSTALL_DESTINATION ON)
endif()

include(CPack)
