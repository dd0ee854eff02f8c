# The editor as a Linux desktop program: a stand-in file manager for the drop tests, the
# installed files (desktop entry, icons, AppStream metainfo), their validation, and the .deb.

# Drags files onto the window in the end-to-end tests, as a file manager would.
add_executable(vellix_test_drag_source tests/tools/drag_source.cpp)
target_link_libraries(vellix_test_drag_source PRIVATE PkgConfig::GTKWEBKIT)

# --- Installed files: `make install` (PREFIX, DESTDIR) and the package share these rules. ---
include(GNUInstallDirs)
set(VELLIX_APP_ID com.kestrow.tessary)
find_program(VELLIX_RSVG_CONVERT rsvg-convert REQUIRED)

install(TARGETS vellix-editor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Found by the program at ../lib/vellix-editor/web-process from its own folder.
install(TARGETS vellix-page-memory LIBRARY DESTINATION lib/vellix-editor/web-process)
install(FILES data/${VELLIX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file(data/${VELLIX_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/data/${VELLIX_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/${VELLIX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon is drawn once as SVG; the fixed sizes are rendered from it at build time.
set(icon_svg ${CMAKE_SOURCE_DIR}/data/icons/${VELLIX_APP_ID}.svg)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
set(icon_pngs)
foreach(size 16 24 32 48 64 128 256 512)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${VELLIX_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${VELLIX_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${icon_svg}
    DEPENDS ${icon_svg}
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(vellix_icons ALL DEPENDS ${icon_pngs})

# --- The documentation a Debian package carries: copyright, changelog and manual page. ---
set(VELLIX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vellix-editor)
find_program(VELLIX_NODE node REQUIRED)
find_program(VELLIX_GZIP gzip REQUIRED)
set(doc_out ${CMAKE_BINARY_DIR}/doc)
# The copyright file names every bundled part, read from the page's lock file.
add_custom_command(
  OUTPUT ${doc_out}/copyright
  COMMAND ${CMAKE_COMMAND} -E make_directory ${doc_out}
  COMMAND ${VELLIX_NODE} ${CMAKE_SOURCE_DIR}/data/package/copyright.mjs ${CMAKE_SOURCE_DIR}/ui
    ${CMAKE_SOURCE_DIR}/data/package/other-parts.json ${doc_out}/copyright
  DEPENDS ${CMAKE_SOURCE_DIR}/data/package/copyright.mjs ${CMAKE_SOURCE_DIR}/data/package/other-parts.json
    ${CMAKE_SOURCE_DIR}/ui/package-lock.json
  VERBATIM)
# Compressed as Debian wants them: at the highest level, without a name or time in the header.
foreach(pair "data/package/changelog|changelog.gz" "data/vellix-editor.1|vellix-editor.1.gz")
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 source)
  list(GET parts 1 target)
  add_custom_command(
    OUTPUT ${doc_out}/${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${doc_out}
    COMMAND sh -c "${VELLIX_GZIP} -9 -n -c \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/${source} ${doc_out}/${target}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    VERBATIM)
endforeach()
add_custom_target(vellix_docs ALL DEPENDS ${doc_out}/copyright ${doc_out}/changelog.gz ${doc_out}/vellix-editor.1.gz)
install(FILES ${doc_out}/copyright ${doc_out}/changelog.gz DESTINATION ${VELLIX_DOC_DIR})
install(FILES ${doc_out}/vellix-editor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The compiler's and linker's version notes (.comment) say nothing to a user: gone from the
# installed program and module.
find_program(VELLIX_OBJCOPY objcopy REQUIRED)
foreach(target vellix-editor vellix-page-memory)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${VELLIX_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${target}>
    VERBATIM)
endforeach()

# The installed desktop entry and metainfo pass their validators; the installed tree is complete.
add_test(NAME desktop_install_validates
         COMMAND ${CMAKE_SOURCE_DIR}/tests/install/check-install.sh ${CMAKE_BINARY_DIR})

# --- The .deb: `make package`. Dependencies are computed from the binary by dpkg-shlibdeps. ---
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellix-editor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kestrow)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop editor for text and source code")
set(CPACK_PACKAGE_DESCRIPTION "A fast desktop editor for text and source code, with syntax colouring,\nfind in files and a folder tree.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vellix Editor developers <vellix@kestrow.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked, but started: xdg-open opens links and folders.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)

add_test(NAME deb_package_installs
         COMMAND ${CMAKE_SOURCE_DIR}/tests/install/check-package.sh ${CMAKE_BINARY_DIR})
set_tests_properties(deb_package_installs PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
