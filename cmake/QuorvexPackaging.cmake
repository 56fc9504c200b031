# The Debian package that scripts/package.sh makes with CPack: what it holds beyond the install
# rules (the licence, and with QUORVEX_DEBIAN_PACKAGE the Debian changelog) and its control data.
option(QUORVEX_DEBIAN_PACKAGE "Install the files only a Debian package carries" OFF)

set(QUORVEX_MAINTAINER "Velmora Packaging <packaging@velmora.io>")
set(QUORVEX_HOMEPAGE "https://velmora.io/quorvex")
# Debian keeps a package's documents under its package name, which is in lower case.
set(quorvex_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quorvex)

# The licence in Debian's machine-readable copyright format, made from LICENSE so that the two
# never differ.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE quorvex_license)
string(REGEX REPLACE "\n+$" "" quorvex_license "${quorvex_license}")
string(REGEX REPLACE "\n\n" "\n.\n" quorvex_license "${quorvex_license}")
string(REGEX REPLACE "\n" "\n " quorvex_license "${quorvex_license}")
file(WRITE ${PROJECT_BINARY_DIR}/packaging/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Quorvex\n"
  "Upstream-Contact: ${QUORVEX_MAINTAINER}\n"
  "Source: ${QUORVEX_HOMEPAGE}\n"
  "\n"
  "Files: *\n"
  "Copyright: 2026 Velmora\n"
  "License: LicenseRef-proprietary\n"
  " ${quorvex_license}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${quorvex_doc_dir})

if(QUORVEX_DEBIAN_PACKAGE)
  set(changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
  add_custom_command(OUTPUT ${changelog_gz}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/data/debian/changelog
      ${changelog_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog
    VERBATIM)
  add_custom_target(quorvex_debian_changelog ALL DEPENDS ${changelog_gz})
  install(FILES ${changelog_gz} DESTINATION ${quorvex_doc_dir})
endif()

# Installed files and folders get the modes Debian expects, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUORVEX_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${QUORVEX_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collect business leads from a places directory")
# Lines of at most 79 characters: the package managers show them as they are.
set(CPACK_PACKAGE_DESCRIPTION
  "Quorvex turns a business category, a location and a radius into a list of
places with their name, reviews, check-ins, address, phone, e-mail addresses,
website, coordinates and links, from OpenStreetMap or the Facebook Graph
directory. It can search each place's own website and contact pages for e-mail
addresses.

Sort and prune the list, then export the columns you choose as delimited text
or as an Excel workbook. quorvex-cli runs one search from a terminal. Web
traffic can go direct, through one proxy or through proxies picked at random
from a list.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVEX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORVEX_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries come from dpkg-shlibdeps; what is loaded at run time, not linked, is named here:
# the journal's SQLite driver, the desktop's opener of web addresses, and the Public Suffix List
# that libpsl reads (the library only recommends it).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, xdg-utils, publicsuffix")

include(CPack)
