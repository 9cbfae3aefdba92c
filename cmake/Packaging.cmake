# The Debian package, built by CPack from the install rules (scripts/package).
# CPack rather than debian/ and debhelper: the install rules are the one list
# of what is shipped, and the package builds from any configured tree without
# a second build system; dpkg-shlibdeps still computes the library
# dependencies, and the files debhelper would add (copyright, changelog,
# compressed manual) are installed here.

set(VINTREL_MAINTAINER "The Vintrel developers <developers@vintrel.org>")

find_program(GZIP gzip REQUIRED)
set(CHANGELOG_GZ ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${CHANGELOG_GZ}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
                   COMMAND ${GZIP} -n -9 -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${CHANGELOG_GZ}
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(vintrel_changelog ALL DEPENDS ${CHANGELOG_GZ})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CHANGELOG_GZ} ${PROJECT_SOURCE_DIR}/docs/report.schema.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vintrel)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vintrel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vintrel)
set(CPACK_PACKAGE_VENDOR "The Vintrel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VINTREL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hardware and system information viewer")
set(CPACK_PACKAGE_DESCRIPTION
"Vintrel shows the hardware and software of this computer on eleven pages:
Summary, Operating System, CPU, RAM, Motherboard, Graphics, Storage, Optical
Drives, Audio, Peripherals and Network, with live processor readings once
per second. All pages can be written as an XML or a plain-text report, and
the raw inputs of a machine can be recorded and shown again elsewhere.
.
It runs as an ordinary user and asks for no elevation.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VINTREL_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Device names come from the system's id lists, never a copy of our own.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hwdata")
# Drive health without root comes from udisks; printers from a CUPS server
# through libcups; the sound server's devices through libpulse; the adapters'
# graphics API version from the Vulkan loader. The libraries are opened at
# run time, so no library dependency names them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2, cups-client, libcups2, libpulse0, libvulkan1")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
