# The install tree (cmake --install) and its Debian package (cpack -G DEB from the build folder).
# Everything the practice runs lands in one folder, the prefix (/opt/ostrevane/tessalune unless given): the
# programs find their siblings from their own folder. The launcher, its icon and the .tzr file type go to the
# desktop's system places (TESSALUNE_DESKTOP_DATA_DIR); install with DESTDIR to stage them elsewhere.
set(TESSALUNE_DESKTOP_DATA_DIR /usr/share CACHE PATH "Where the launcher, the icon and the .tzr file type go")

# Exec names the program in the prefix the tree is installed to, also when --prefix changes it: the entry is
# written at install time, straight to its place.
install(CODE "
  set(folder \"${TESSALUNE_DESKTOP_DATA_DIR}/applications\")
  if(NOT IS_ABSOLUTE \"\${folder}\")
    set(folder \"\${CMAKE_INSTALL_PREFIX}/\${folder}\")
  endif()
  set(entry \"\$ENV{DESTDIR}\${folder}/ostrevane-tessalune.desktop\")
  message(STATUS \"Installing: \${entry}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/tessalune.desktop.in\" \"\${entry}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entry}\")")
install(FILES ${CMAKE_CURRENT_LIST_DIR}/ostrevane-tessalune.xml DESTINATION ${TESSALUNE_DESKTOP_DATA_DIR}/mime/packages)
install(FILES ${CMAKE_SOURCE_DIR}/resources/partner_ostrevane_logo.svg
  DESTINATION ${TESSALUNE_DESKTOP_DATA_DIR}/icons/hicolor/scalable/apps RENAME ostrevane-tessalune.svg)
install(FILES ${CMAKE_SOURCE_DIR}/resources/partner_ostrevane_logo.svg DESTINATION pictures RENAME Tessalune.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessalune)
set(CPACK_PACKAGE_VENDOR Ostrevane)
set(CPACK_PACKAGE_CONTACT "Ostrevane <support@ostrevane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Contact-lens fitting system for eye-care practitioners")
set(CPACK_PACKAGE_DESCRIPTION
  "Tessalune computes orthokeratology and rigid lens parameters from refraction, keratometry and corneal \
topography, simulates the tear layer, records follow-ups and sends lens orders. The package holds the client, \
the REST server of the master station, the topographer links and the station set-up command.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package's folder, whatever prefix this build folder installs to.
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/ostrevane/tessalune)
set(CPACK_INSTALL_PREFIX /opt/ostrevane/tessalune)
# The launcher and the file type are installed to absolute places, so the package is staged with DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
# Debian 12's packages of the libraries the programs load (found with dpkg -S over ldd of each program), the Qt
# platform plugins a desktop session needs (SVG pictures come with libqt6svg6), and Qt's own French texts (buttons,
# calendars, file dialogs), which the client and the server load on a French station.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6, libstdc++6, libgcc-s1, zlib1g, libsqlite3-0, libcurl4, libmicrohttpd12, libcpp-httplib0.11, libpcre2-8-0, \
libpugixml1v5, libqt6core6, libqt6gui6, libqt6widgets6, libqt6network6, libqt6printsupport6, libqt6charts6, libqt6svg6, \
qt6-qpa-plugins, qt6-translations-l10n")
# Their triggers update the menu and the file types when the package installs its files there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, shared-mime-info")
include(CPack)
