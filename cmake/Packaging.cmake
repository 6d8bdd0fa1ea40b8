# The manual pages and package documents, installed with the programs, and
# the Debian package made by CPack from the same installation:
#   cmake --build build --target package      (or: cd build && cpack -G DEB)
# gives build/printer-driver-velmora_<version>_<arch>.deb.

set(VELMORA_PACKAGE_NAME printer-driver-velmora)
set(VELMORA_PACKAGE_MAINTAINER "Velmora Driver Team <drivers@velmora.example>")

find_program(GZIP_PROGRAM gzip REQUIRED)

# Installed files are compressed the way Debian wants them: best compression,
# and no name or time stamp inside, so that two builds give the same bytes.
function(velmora_gzip source output)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${GZIP_PROGRAM}" -9 -n -c "${source}" > "${output}"
    DEPENDS "${source}"
    COMMENT "Compressing ${source}"
    VERBATIM)
endfunction()

# Manual pages: man/NAME.SECTION.
file(GLOB velmora_man_pages CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/man/*.[18]")
set(velmora_compressed_docs "")
foreach(page IN LISTS velmora_man_pages)
  get_filename_component(name "${page}" NAME)
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section "${name}")
  set(compressed "${PROJECT_BINARY_DIR}/man/${name}.gz")
  velmora_gzip("${page}" "${compressed}")
  list(APPEND velmora_compressed_docs "${compressed}")
  install(FILES "${compressed}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}"
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/man")

# Copyright and changelog of the package, where Debian looks for them.
set(velmora_doc_dir "${CMAKE_INSTALL_DATAROOTDIR}/doc/${VELMORA_PACKAGE_NAME}")
set(velmora_changelog "${PROJECT_BINARY_DIR}/packaging/changelog.gz")
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/packaging")
velmora_gzip("${PROJECT_SOURCE_DIR}/packaging/changelog" "${velmora_changelog}")
list(APPEND velmora_compressed_docs "${velmora_changelog}")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${velmora_changelog}"
  DESTINATION "${velmora_doc_dir}"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/lintian-overrides"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides"
  RENAME "${VELMORA_PACKAGE_NAME}"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
add_custom_target(velmora_docs ALL DEPENDS ${velmora_compressed_docs})

# The package's version is the first line of its changelog; it must be the
# project's.
file(STRINGS "${PROJECT_SOURCE_DIR}/packaging/changelog" changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^${VELMORA_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with version ${PROJECT_VERSION}: ${changelog_head}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${VELMORA_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "${VELMORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped as Debian strips: cmake/StripPackage.cmake runs on the staged files.
set(CPACK_STRIP_FILES OFF)
set(CPACK_VELMORA_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/StripPackage.cmake")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_NAME "${VELMORA_PACKAGE_NAME}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELMORA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps. The scheduler
# runs the filters; the host-based models need CUPS raster, which
# cups-filters renders with Ghostscript.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "cups, cups-filters, ghostscript")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${PROJECT_SOURCE_DIR}/packaging/postinst" "${PROJECT_SOURCE_DIR}/packaging/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "printer driver for Velmora laser printers")
# CPack writes the summary above as the first line and this as the
# extended description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "CUPS filters and PPD files for the Velmora office laser printers:
 - the PostScript models OC4500 PS (colour) and OM4000 PS (monochrome),
   with watermarks, duplex, held jobs with an access code, management
   numbers, covers, insert sheets and transparency interleaving;
 - the host-based model HB2200, whose pages are sent as bands coded with
   the T.82 arithmetic coder.
Tools to change a queue's default choices (ppddefault), to set a user's
settings for a queue (orbconfig) and to decode the host-based model's
device stream (hbrdecode) are included, and a printer application
(velmora-printer-app) that offers the host-based model as an IPP
Everywhere printer, with a systemd unit.")
include(CPack)
