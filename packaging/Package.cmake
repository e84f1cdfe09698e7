# Installation and the Debian package: the program, the demo database tool, the launcher, the
# icon in the hicolor theme (drawn as SVG, its PNG sizes rendered at build time) and the README.
# Included from the top-level file, whose scope CPack reads.
include(GNUInstallDirs)
# folders open to everyone whatever the packager's umask, as Debian wants them
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS maj-porte-monnaie tervane-demo-db RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# they link system libraries only: no search path of their own once installed
set_target_properties(maj-porte-monnaie tervane-demo-db PROPERTIES INSTALL_RPATH "")
install(FILES packaging/maj-porte-monnaie.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found (package librsvg2-bin): it renders the icon's PNG sizes")
endif()
set(icon_svg ${CMAKE_CURRENT_SOURCE_DIR}/packaging/maj-porte-monnaie.svg)
set(icon_pngs)
foreach(size 16 22 24 32 48 64 128 256)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size})
  add_custom_command(OUTPUT ${folder}/maj-porte-monnaie.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${folder}/maj-porte-monnaie.png ${icon_svg}
    DEPENDS ${icon_svg}
    VERBATIM)
  list(APPEND icon_pngs ${folder}/maj-porte-monnaie.png)
  install(FILES ${folder}/maj-porte-monnaie.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(icons ALL DEPENDS ${icon_pngs})
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# the README keeps its picture beside it
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/maj-porte-monnaie)
install(FILES README.md DESTINATION ${doc_dir})
install(FILES docs/maj-porte-monnaie.png DESTINATION ${doc_dir}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME maj-porte-monnaie)
set(CPACK_PACKAGE_VENDOR Tervane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Modifications des porte-monnaie de la suite Tervane")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Programme de la suite de restauration scolaire Tervane : restreindre les"
  "porte-monnaie par des filtres, corriger le solde antérieur, le payé et le"
  "consommé, et valider les corrections en une seule transaction, sur une base"
  "Firebird 3 locale (moteur embarqué) ou sur un serveur."
  "Le paquet fournit aussi tervane-demo-db, qui crée une suite de démonstration.")
set(TERVANE_PACKAGE_MAINTAINER "Tervane <support@tervane.invalid>" CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${TERVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link (Qt, the C++ runtime) come from dpkg-shlibdeps. By hand:
# the Firebird client, which is loaded at run time once the private engine root is in place;
# the embedded engine whose folder that root is built from; Qt's platform plugins, without
# which no window opens; the fonts the stored layouts are measured in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2, firebird3.0-server-core, qt6-qpa-plugins, fonts-liberation2")
include(CPack)
