# What "cmake --install" lays down, and the Debian package made of it by
# CPack ("cpack -G DEB" in the build folder, or tools/make-deb.sh).
#
#   bin/umconv                         the batch tool
#   bin/umconv-gui                     link to the window program
#   lib/umconv/Project1                the window program, under the name
#                                      its error boxes take their caption from
#   lib/umconv/installed               marker: this copy keeps its files per user
#   share/applications/, share/metainfo/, share/mime/packages/,
#   share/icons/hicolor/*/apps/        desktop entry, metadata, NC file type, icon
#   share/man/man1/                    umconv.1.gz, umconv-gui.1.gz
#   share/bash-completion/completions/umconv
#   share/doc/umconv/                  copyright, changelog.gz (as Debian keeps them)
include(GNUInstallDirs)

set(UMCONV_APP_ID com.example.umconv)
set(UMCONV_PRIVATE_DIR lib/umconv)
set(data ${PROJECT_SOURCE_DIR}/data)

# Manual pages go compressed, as Debian keeps them; -n keeps the archive free
# of time stamps.
# umconv's page is written from its option table (cli/CMakeLists.txt).
set(man_pages ${UMCONV_MAN_PAGE})
if(UMCONV_BUILD_UI)
  list(APPEND man_pages ${data}/umconv-gui.1)
endif()
set(man_files)
foreach(page ${man_pages})
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/data/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data
    COMMAND gzip -9n -c ${page} > ${CMAKE_BINARY_DIR}/data/${name}.gz
    DEPENDS ${page}
    VERBATIM)
  list(APPEND man_files ${CMAKE_BINARY_DIR}/data/${name}.gz)
endforeach()
# The changelog goes compressed the same way.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/data/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data
  COMMAND gzip -9n -c ${data}/changelog > ${CMAKE_BINARY_DIR}/data/changelog.gz
  DEPENDS ${data}/changelog
  VERBATIM)
add_custom_target(man_pages ALL DEPENDS ${man_files} ${CMAKE_BINARY_DIR}/data/changelog.gz)
install(FILES ${man_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${data}/copyright ${CMAKE_BINARY_DIR}/data/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${UMCONV_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME umconv)

if(UMCONV_BUILD_UI)
  install(TARGETS Project1 RUNTIME DESTINATION ${UMCONV_PRIVATE_DIR})
  install(FILES ${data}/installed DESTINATION ${UMCONV_PRIVATE_DIR})
  # The command on PATH: a relative link, so the tree may move as a whole.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/data)
  file(CREATE_LINK ../${UMCONV_PRIVATE_DIR}/Project1 ${CMAKE_BINARY_DIR}/data/umconv-gui SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/data/umconv-gui DESTINATION ${CMAKE_INSTALL_BINDIR})

  install(FILES ${data}/${UMCONV_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${data}/${UMCONV_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${data}/${UMCONV_APP_ID}.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME ${UMCONV_APP_ID}.xml)
  install(FILES ${data}/icons/${UMCONV_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${data}/icons/png/${size}/${UMCONV_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME umconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "umconv developers <author@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert NC program numbers between micrometres and millimetres")
set(CPACK_PACKAGE_DESCRIPTION
    "A window program and a batch tool for CNC programmers. They rewrite NC\n\
program lines made of directives (a letter and a number, such as\n\
N10G01X12345Y-500) and convert the numbers behind chosen letters between\n\
micrometres and millimetres, both ways.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(UMCONV_BUILD_UI)
  # What no library link shows: Qt's platform plugins and its Russian texts.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-writer")
endif()
include(CPack)
