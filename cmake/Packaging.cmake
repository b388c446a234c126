# Installation layout and the Debian package (cpack -G DEB in a build folder).
#   /usr/lib/karvo/karvo-host, /usr/lib/karvo/libpesagemdif.so  the host finds the module next to itself
#   /usr/bin/karvo-host -> ../lib/karvo/karvo-host
#   /usr/bin/karvo-db-upgrade, /usr/bin/karvo-check                upgrade and workstation check commands
#   /usr/share/karvo/db/...                                       schema, routines, upgrades, presets, demo day
#   /usr/share/doc/karvo-pesagemdif/                              guides and screenshots
#   /usr/share/applications, /usr/share/icons                     desktop entry and icon
include(GNUInstallDirs)

set(KARVO_LIBDIR ${CMAKE_INSTALL_LIBDIR}/karvo)
set(KARVO_DATADIR ${CMAKE_INSTALL_DATADIR}/karvo)

target_compile_definitions(karvo-host PRIVATE KARVO_VERSION="${PROJECT_VERSION}")

install(TARGETS karvo-host RUNTIME DESTINATION ${KARVO_LIBDIR})
install(TARGETS pesagemdif LIBRARY DESTINATION ${KARVO_LIBDIR})
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK ../${KARVO_LIBDIR}/karvo-host
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/karvo-host\" SYMBOLIC)")
install(PROGRAMS tools/karvo-db-upgrade DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS karvo-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS karvo-label RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES db/schema.sql db/routines.sql db/roles.sql db/schema-version.sql db/demo.sql db/demo-production.sql db/demo-settings.env
              db/scale-presets.sql
        DESTINATION ${KARVO_DATADIR}/db)
install(DIRECTORY db/upgrades/ DESTINATION ${KARVO_DATADIR}/db/upgrades FILES_MATCHING PATTERN "*.sql" PATTERN "*.md")
install(FILES README.md docs/operator.md docs/technician.md docs/simulators.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/screenshots DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/karvo-host.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/karvo-host.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME karvo-pesagemdif)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Plant IT <it@plant.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DIF weighing station of the meat-packing plant (host and module)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Libraries from dpkg-shlibdeps; what is loaded at run time and not linked is listed: Qt's
# platform plugins, its translations (standard buttons in the session's language), the fonts the
# station's type is sized for, the PostgreSQL client for the upgrade command.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-translations-l10n, fonts-dejavu-core, postgresql-client-15 | postgresql-client")
include(CPack)
