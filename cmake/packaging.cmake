# Installing and packaging: `cmake --install` puts laskuri and kirjuri into
# bin/, kirjuri's print module into lib/<multiarch>/viitenumero/, their manual pages, compressed as Debian wants them, into
# share/man/man1/ and the copyright file into share/doc/viitenumero/; `cpack -G DEB` makes the Debian package of the same files,
# its runtime dependencies read from the binaries by dpkg-shlibdeps.

include(GNUInstallDirs)

install(TARGETS laskuri kirjuri RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# kirjuri's print module, where kirjuri looks for it from its own folder; a
# shared object that nothing executes.
install(TARGETS kirjuri_print_module LIBRARY DESTINATION ${VIITENUMERO_MODULE_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# gzip -n leaves the name and time out, so the same page makes the same file.
set(manual_pages laskuri.1 kirjuri.1)
set(compressed_pages)
foreach(page ${manual_pages})
  set(source ${CMAKE_SOURCE_DIR}/docs/man/${page})
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${source} ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND compressed_pages ${compressed})
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${compressed_pages})
install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Every Debian package carries its copyright file.
install(FILES ${CMAKE_SOURCE_DIR}/docs/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/viitenumero)

# The maintainer line of the package; an office that builds its own sets it
# at configure time: -DVIITENUMERO_MAINTAINER="Name <address>".
set(VIITENUMERO_MAINTAINER "Viitenumero maintainers <viitenumero@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME viitenumero)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VIITENUMERO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VIITENUMERO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Finnish bank-transfer reference numbers: make runs, print forms")
# The long description: dpkg wants each of its lines to start with a blank,
# which CPack adds.
set(CPACK_PACKAGE_DESCRIPTION
    "Two text-mode programs for Finnish bank-transfer reference numbers\n\
(viitenumerot), with Finnish screens of 80 x 25 characters:\n\
laskuri makes a run of up to 32000 reference numbers with their 7-3-1\n\
check digits and shows it on the screen or writes it to a reference list\n\
file; kirjuri prints such a file onto pre-printed bank transfer forms on a\n\
line printer (a USB or parallel port device, a file, or a raw CUPS queue\n\
through lp) or as exact pages of a PDF file with the bank barcode, with\n\
an alignment page for adjusting the paper and recovery after a printer\n\
failure.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The font of kirjuri's pages (read from its file, so no library names it),
# and libxml2, which laskuri loads when it reads a notification (no link
# names it either).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-urw-base35 (>= 20200910), libxml2 (>= 2.9)")
# lp, for KIRJURI_PRINTER='|lp -d QUEUE -o raw'.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client")
set(CPACK_STRIP_FILES ON)
include(CPack)
