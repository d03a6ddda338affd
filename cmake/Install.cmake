# Installing like a Linux program, and the Debian package.
#
#   bin/velmir, bin/velmir-board, bin/velmir-web
#   lib/systemd/system/velmir-web@.service
#   share/velmir/                      the program folder of an installed program
#                                      (pictures, tips, help: their own rules put
#                                      them in VELMIR_INSTALL_DATADIR)
#   share/applications/velmir.desktop
#   share/icons/hicolor/{scalable,32x32,48x48,64x64,128x128}/apps/velmir.{svg,png}
#   share/velmir/demo/                 the demo office's board folder, to copy
#   share/man/man1/velmir.1.gz, velmir-board.1.gz, velmir-web.1.gz
#   share/doc/velmir/README.md, copyright, changelog.gz
#
# Included once, at the end of the top-level CMakeLists.txt, after every target.
include(GNUInstallDirs)

# The programs' --version.
target_compile_definitions(velmir_core PRIVATE VELMIR_VERSION="${PROJECT_VERSION}")

set(VELMIR_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/velmir)

install(TARGETS velmir-board RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The web server and its systemd unit (one instance per board folder).
install(TARGETS velmir-web RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/systemd/velmir-web@.service
        DESTINATION lib/systemd/system)
if(TARGET velmir)
  install(TARGETS velmir RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/data/velmir.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The icons, drawn in data/icons/: velmir.svg and velmir-N.png at N px.
  set(icons ${PROJECT_SOURCE_DIR}/data/icons)
  if(EXISTS ${icons}/velmir.svg)
    install(FILES ${icons}/velmir.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  endif()
  foreach(size 32 48 64 128)
    if(EXISTS ${icons}/velmir-${size}.png)
      install(FILES ${icons}/velmir-${size}.png RENAME velmir.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endif()
  endforeach()
endif()
# The demo office: a board folder to copy and point the setup at (the
# installed one is read-only).
install(FILES ${PROJECT_SOURCE_DIR}/data/demo/board/staffx.dat
              ${PROJECT_SOURCE_DIR}/data/demo/board/adminx.cfg
              ${PROJECT_SOURCE_DIR}/data/demo/board/staffx.jnl
        DESTINATION ${VELMIR_INSTALL_DATADIR}/demo)

# The manual pages and the changelog are installed compressed, as Debian
# wants them (gzip -9n: the same bytes at every build).
find_program(VELMIR_GZIP gzip REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(VELMIR_PACKAGE_DOCS)
foreach(doc docs/man/velmir.1 docs/man/velmir-board.1 docs/man/velmir-web.1 cmake/package/changelog)
  get_filename_component(name ${doc} NAME)
  set(out ${CMAKE_BINARY_DIR}/package/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3\"" sh ${VELMIR_GZIP} ${PROJECT_SOURCE_DIR}/${doc} ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/${doc}
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND VELMIR_PACKAGE_DOCS ${out})
endforeach()
add_custom_target(velmir_package_docs ALL DEPENDS ${VELMIR_PACKAGE_DOCS})
install(FILES ${CMAKE_BINARY_DIR}/package/velmir.1.gz ${CMAKE_BINARY_DIR}/package/velmir-board.1.gz
              ${CMAKE_BINARY_DIR}/package/velmir-web.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/package/copyright
              ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack -G DEB: a package installed under /usr whose dependencies come from
# dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME velmir)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VELMIR? developers")
set(CPACK_PACKAGE_CONTACT "VELMIR? developers <velmir@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "staff presence board for small offices")
# (Lines of at most 80 characters, as Debian wants them.)
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Every member of staff runs a copy; the window shows one shared list of"
  "people, each In or Out, with a phone number, a short note and a Back by"
  "time. There is no server: every copy reads and rewrites one board file in"
  "a shared folder. velmir-board shows, checks and edits the board from the"
  "command line and checks whether a folder is fit to hold it. velmir-web"
  "serves the board to web browsers and scripts; people who sign in set"
  "their own status, leave messages and hold the fire warden's roll-call.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
include(CPack)

# The installed layout: installs into a temporary DESTDIR and runs what was
# installed.
add_test(NAME install_layout
         COMMAND ${PROJECT_SOURCE_DIR}/tests/install/install_test.sh
                 ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION}
                 $<IF:$<TARGET_EXISTS:velmir>,1,0>)
set_tests_properties(install_layout PROPERTIES TIMEOUT 120)

# Either program built alone finds its pictures, tips and help beside it.
# (It rebuilds in the build tree, so it runs alone.)
add_test(NAME program_data_beside_the_programs
         COMMAND ${PROJECT_SOURCE_DIR}/tests/install/program_data_test.sh
                 ${CMAKE_BINARY_DIR} $<IF:$<TARGET_EXISTS:velmir>,1,0>)
set_tests_properties(program_data_beside_the_programs PROPERTIES TIMEOUT 600 RUN_SERIAL ON)

# The web server's systemd unit, checked by systemd-analyze where it exists.
add_test(NAME web_unit_verify
         COMMAND ${PROJECT_SOURCE_DIR}/tests/install/web_unit_test.sh
                 $<TARGET_FILE:velmir-web> ${PROJECT_SOURCE_DIR})
set_tests_properties(web_unit_verify PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
