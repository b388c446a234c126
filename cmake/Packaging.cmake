# Installation layout and the Debian packages (cpack -G DEB in a build folder), one per side:
#
# karvo-pesagemdif (component workstation): what a workstation runs
#   /usr/lib/karvo/karvo-host, /usr/lib/karvo/libpesagemdif.so  the host finds the module next to itself
#   /usr/bin/karvo-host -> ../lib/karvo/karvo-host, /usr/bin/karvo-check, /usr/bin/karvo-label
#   /etc/xdg/karvo/pesagemdif.conf                               the settings file (a conffile)
#   /usr/share/karvo/sounds, desktop entry and icon, guides, manual pages
# karvo-pesagemdif-db (component database): the database side, needs the PostgreSQL client
#   /usr/bin/karvo-db-create, /usr/bin/karvo-db-upgrade, /usr/share/karvo/db/...
# karvo-pesagemdif-demo (component demo): the demo day, its secrets and login, the simulators
#   /usr/share/karvo/demo/..., /usr/lib/karvo/tools/...
include(GNUInstallDirs)

set(KARVO_LIBDIR ${CMAKE_INSTALL_LIBDIR}/karvo)
set(KARVO_DATADIR ${CMAKE_INSTALL_DATADIR}/karvo)
set(KARVO_MANDIR ${CMAKE_INSTALL_MANDIR}/man1)

target_compile_definitions(karvo-host PRIVATE KARVO_VERSION="${PROJECT_VERSION}")

# --- workstation -------------------------------------------------------------------------------
install(TARGETS karvo-host RUNTIME DESTINATION ${KARVO_LIBDIR} COMPONENT workstation)
install(TARGETS pesagemdif LIBRARY DESTINATION ${KARVO_LIBDIR} COMPONENT workstation)
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK ../${KARVO_LIBDIR}/karvo-host
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/karvo-host\" SYMBOLIC)" COMPONENT workstation)
install(TARGETS karvo-check karvo-label RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT workstation)
# The settings file lives in /etc whatever the prefix (the programs read it there).
install(FILES packaging/pesagemdif.conf DESTINATION /etc/xdg/karvo COMPONENT workstation)
install(FILES README.md docs/operator.md docs/technician.md docs/simulators.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/karvo-pesagemdif COMPONENT workstation)
install(DIRECTORY docs/screenshots DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/karvo-pesagemdif COMPONENT workstation)
install(FILES packaging/karvo-host.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT workstation)
install(FILES packaging/karvo-host.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT workstation)

# --- database side -----------------------------------------------------------------------------
install(PROGRAMS tools/karvo-db-create tools/karvo-db-upgrade DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT database)
install(FILES db/schema.sql db/routines.sql db/roles.sql db/schema-version.sql db/scale-presets.sql
        DESTINATION ${KARVO_DATADIR}/db COMPONENT database)
install(DIRECTORY db/upgrades/ DESTINATION ${KARVO_DATADIR}/db/upgrades COMPONENT database
        FILES_MATCHING PATTERN "*.sql" PATTERN "*.md")

# --- demo --------------------------------------------------------------------------------------
install(FILES db/demo.sql db/demo-production.sql db/demo-roles.sql db/demo-settings.env
        DESTINATION ${KARVO_DATADIR}/demo COMPONENT demo)
install(PROGRAMS tools/scale_sim.py tools/badge_sim.py tools/service_sim.py tools/label_printer_sim.py
                 tools/ismp_sim.py tools/simctl
        DESTINATION ${KARVO_LIBDIR}/tools COMPONENT demo)
install(FILES tools/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/karvo-pesagemdif-demo COMPONENT demo)

# --- what every package carries: copyright, changelog, manual pages -----------------------------
set(KARVO_PACKAGE_DOC ${CMAKE_BINARY_DIR}/package-doc)
file(MAKE_DIRECTORY ${KARVO_PACKAGE_DOC})
find_program(KARVO_GZIP gzip REQUIRED)
find_program(KARVO_HELP2MAN help2man)
add_custom_command(OUTPUT ${KARVO_PACKAGE_DOC}/changelog.gz
  COMMAND ${KARVO_GZIP} -9nc ${KARVO_SOURCE_ROOT}/packaging/changelog > ${KARVO_PACKAGE_DOC}/changelog.gz
  DEPENDS ${KARVO_SOURCE_ROOT}/packaging/changelog VERBATIM)
set(KARVO_PACKAGE_DOC_FILES ${KARVO_PACKAGE_DOC}/changelog.gz)

# A manual page per command, from its own --help and --version.
if(KARVO_HELP2MAN)
  foreach(manual_page
      "karvo-host|workstation|$<TARGET_FILE:karvo-host>|run the DIF weighing station on a plant database"
      "karvo-check|workstation|$<TARGET_FILE:karvo-check>|check what the DIF weighing station needs at a workstation"
      "karvo-label|workstation|$<TARGET_FILE:karvo-label>|print one production box label without a production screen"
      "karvo-db-create|database|${KARVO_SOURCE_ROOT}/tools/karvo-db-create|create a plant database of the DIF weighing station"
      "karvo-db-upgrade|database|${KARVO_SOURCE_ROOT}/tools/karvo-db-upgrade|upgrade a plant database of the DIF weighing station")
    string(REPLACE "|" ";" parts "${manual_page}")
    list(GET parts 0 command)
    list(GET parts 1 component)
    list(GET parts 2 program)
    get_filename_component(program_dir ${program} DIRECTORY)
    list(GET parts 3 summary)
    set(page ${KARVO_PACKAGE_DOC}/${command}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "PATH=${program_dir}:$ENV{PATH}"
              ${KARVO_HELP2MAN} --no-info --section=1 --source=Karvo
              "--name=${summary}" --output=${page} ${command}
      COMMAND ${KARVO_GZIP} -9nf ${page}
      DEPENDS ${program} VERBATIM)
    list(APPEND KARVO_PACKAGE_DOC_FILES ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${KARVO_MANDIR} COMPONENT ${component})
  endforeach()
else()
  message(WARNING "help2man not found: the packages are built without manual pages")
endif()
add_custom_target(package-doc ALL DEPENDS ${KARVO_PACKAGE_DOC_FILES})
add_dependencies(package-doc karvo-host karvo-check karvo-label pesagemdif)

set(KARVO_COMPONENT_PACKAGES workstation karvo-pesagemdif database karvo-pesagemdif-db demo karvo-pesagemdif-demo)
while(KARVO_COMPONENT_PACKAGES)
  list(POP_FRONT KARVO_COMPONENT_PACKAGES component package)
  install(FILES packaging/copyright ${KARVO_PACKAGE_DOC}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endwhile()

# --- the packages ------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL workstation database demo)
set(CPACK_PACKAGE_NAME karvo-pesagemdif)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Plant IT <it@plant.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_WORKSTATION_PACKAGE_NAME karvo-pesagemdif)
set(CPACK_DEBIAN_WORKSTATION_FILE_NAME DEB-DEFAULT)
set(CPACK_COMPONENT_WORKSTATION_DESCRIPTION
"DIF weighing station of the meat-packing plant (workstation)
The screen where carcass halves leave the final-inspection department: it reads
a carcass badge, finds the animal's slaughter record, weighs the half on an
industrial scale, records the weighing in the plant's PostgreSQL database,
reports it to the cattle-traceability service and prints the half's label.
.
This package holds what a workstation runs: karvo-host with the station's
module, karvo-check, karvo-label, the station's sounds, its desktop entry and
the settings file /etc/xdg/karvo/pesagemdif.conf.")
# Libraries from dpkg-shlibdeps; what is loaded at run time and not linked is listed: Qt's
# platform plugins, its translations (standard buttons in the session's language) and the fonts
# the station's type is sized for.
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-dejavu-core")
# Own maintainer scripts, so that CPack does not add ldconfig calls for the private module.
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_CONTROL_EXTRA ${KARVO_SOURCE_ROOT}/packaging/workstation/conffiles
    ${KARVO_SOURCE_ROOT}/packaging/workstation/postinst ${KARVO_SOURCE_ROOT}/packaging/workstation/postrm)
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DATABASE_PACKAGE_NAME karvo-pesagemdif-db)
set(CPACK_DEBIAN_DATABASE_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DATABASE_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_DATABASE_DESCRIPTION
"DIF weighing station of the meat-packing plant (database side)
The plant database's part of the DIF weighing station: the PostgreSQL schema,
its server routines and roles, the schema upgrades, the scale presets, and the
commands karvo-db-create (a new plant database at the newest schema) and
karvo-db-upgrade (an older plant database upgraded in place).")
set(CPACK_DEBIAN_DATABASE_PACKAGE_DEPENDS "postgresql-client-15 | postgresql-client")

set(CPACK_DEBIAN_DEMO_PACKAGE_NAME karvo-pesagemdif-demo)
set(CPACK_DEBIAN_DEMO_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DEMO_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_DEMO_DESCRIPTION
"DIF weighing station of the meat-packing plant (demo and simulators)
A demo slaughter day and production day for the DIF weighing station, with the
demo's deployment secrets and operator login, and the simulators of the scale,
the badge reader, the traceability and classification services, the label
printer and the trip-monitoring service, driven with simctl. For training and
for trying a configuration; not for a plant's own database.")
set(CPACK_DEBIAN_DEMO_PACKAGE_DEPENDS "python3, karvo-pesagemdif-db (= ${PROJECT_VERSION})")
include(CPack)
