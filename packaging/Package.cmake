# Installation and the Debian package: the program, the demo database tool, the launcher, the
# icon in the hicolor theme (drawn as SVG, its PNG sizes rendered at build time, and built into
# the program for its window), the manual pages, the README, the copyright and the changelog.
# Also Debian's hardening of the release build the package is made from. Included from the
# top-level file, whose scope CPack reads.
include(GNUInstallDirs)
# folders open to everyone whatever the packager's umask, as Debian wants them
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Debian's hardening flags (what dpkg-buildflags gives on Debian 12 with hardening=+all) for the
# release build: stack protector and clash protection, checked string and memory functions,
# format strings checked, relocations read-only and bound at start. Set on the lowest library,
# they reach every library and program above it. A sanitized build has checks of its own.
if(NOT TERVANE_SANITIZE)
  set(hardening_options -fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security
    -D_FORTIFY_SOURCE=2)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
    list(APPEND hardening_options -fcf-protection)
  endif()
  target_compile_options(tervane_platform PUBLIC "$<$<CONFIG:Release>:${hardening_options}>")
  target_link_options(tervane_platform INTERFACE "$<$<CONFIG:Release>:LINKER:-z,relro,-z,now>")
endif()

install(TARGETS maj-porte-monnaie tervane-demo-db RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# they link system libraries only: no search path of their own once installed
set_target_properties(maj-porte-monnaie tervane-demo-db PROPERTIES INSTALL_RPATH "")
# a stripped install drops the compiler's .comment note as well, as Debian's strip does
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program maj-porte-monnaie tervane-demo-db)
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${file}\" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"objcopy could not remove .comment from \${file}\")
      endif()
    endforeach()
  endif()")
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
# The window's icon comes from the program itself (:/icons/<size>/maj-porte-monnaie.png), so that
# it shows from the build tree as well, where no theme holds it.
qt_add_resources(tervane tervane_icons PREFIX "/icons" BASE ${CMAKE_CURRENT_BINARY_DIR}/icons FILES ${icon_pngs})

# Debian's documents: the manual pages (their version filled in) and the changelog, compressed
# as Debian wants them, the machine-readable copyright, the README with its picture.
find_program(GZIP gzip REQUIRED)
set(package_docs)
foreach(program maj-porte-monnaie tervane-demo-db)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
  configure_file(packaging/${program}.1.in ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${GZIP} -9 -n -f -k ${page}
    DEPENDS ${page}
    VERBATIM)
  list(APPEND package_docs ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The package's version is the program's with a revision of the packaging, which the changelog's
# latest entry names.
set(TERVANE_PACKAGE_REVISION 1)
set(TERVANE_PACKAGE_VERSION ${PROJECT_VERSION}-${TERVANE_PACKAGE_REVISION})
set(changelog ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${changelog} changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^maj-porte-monnaie \\(${TERVANE_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with an entry for ${TERVANE_PACKAGE_VERSION}: add one")
endif()
configure_file(${changelog} ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian COPYONLY)
set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${GZIP} -9 -n -f -k ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian
  VERBATIM)
list(APPEND package_docs ${changelog_gz})
add_custom_target(package_docs ALL DEPENDS ${package_docs})

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/maj-porte-monnaie)
install(FILES ${changelog_gz} packaging/copyright README.md DESTINATION ${doc_dir})
install(FILES docs/maj-porte-monnaie.png DESTINATION ${doc_dir}/docs)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME maj-porte-monnaie)

# Installing (and CPack) takes what the build made, without building every target first: the
# package test packs the programs it depends on within seconds, in a tree whose tests are not
# all built yet.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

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
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TERVANE_PACKAGE_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link (Qt, the C++ runtime) come from dpkg-shlibdeps. By hand:
# the Firebird client, which is loaded at run time once the private engine root is in place;
# the embedded engine whose folder that root is built from; Qt's platform plugins, without
# which no window opens; Qt's own French texts (file dialogs, message box buttons); the fonts
# the stored layouts are measured in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2, firebird3.0-server-core, qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation2")
include(CPack)
