# The installed files of each program and its Debian package. After a build,
# `cpack -G DEB` in the build folder makes
#   tessarine-cli_VERSION_ARCH.deb  the command-line program, its shared files
#                                   (templates, sample site, help), the viewer
#                                   program of the executable export, its
#                                   manual page and bash completion;
#   tessarine_VERSION_ARCH.deb      the desktop program, the image viewer
#                                   library, its desktop entry, MIME type,
#                                   icon and manual page (it uses the shared
#                                   files of tessarine-cli).
# Package dependencies come from the shared libraries (dpkg-shlibdeps).

include(GNUInstallDirs)

# The manual page of tessarine-cli, made from its help text.
find_program(TESSARINE_HELP2MAN help2man)
set(man_dir ${CMAKE_BINARY_DIR}/man)
if(TESSARINE_HELP2MAN)
    add_custom_command(
        OUTPUT ${man_dir}/tessarine-cli.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
        COMMAND ${TESSARINE_HELP2MAN} --no-info --no-discard-stderr --help-option=--help-all
                --version-option=--version --name "copy web sites to disk as project files"
                --output ${man_dir}/tessarine-cli.1 $<TARGET_FILE:tessarine-cli>
        COMMAND gzip -9nf ${man_dir}/tessarine-cli.1
        DEPENDS tessarine-cli
        COMMENT "Making the manual page of tessarine-cli"
        VERBATIM)
    add_custom_target(tessarine_man ALL DEPENDS ${man_dir}/tessarine-cli.1.gz)
    install(FILES ${man_dir}/tessarine-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
else()
    message(STATUS "help2man not found: no manual page for tessarine-cli")
endif()

# Files Debian wants compressed: the desktop program's manual page and the
# changelog of each package.
foreach(file IN ITEMS tessarine.1 changelog)
    add_custom_command(
        OUTPUT ${man_dir}/${file}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
        COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/packaging/${file} ${man_dir}/${file}.gz
        DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${file}
        VERBATIM)
endforeach()
add_custom_target(tessarine_package_files ALL DEPENDS ${man_dir}/tessarine.1.gz ${man_dir}/changelog.gz)

install(TARGETS tessarine-cli COMPONENT cli)
# Found beside the programs in lib/tessarine (export/outside_programs.cpp).
install(TARGETS tessarine-viewer DESTINATION lib/tessarine COMPONENT cli)
install(DIRECTORY share/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tessarine COMPONENT cli)
install(FILES packaging/tessarine-cli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tessarine-cli COMPONENT cli)

foreach(component IN ITEMS cli desktop)
    set(package tessarine-cli)
    if(component STREQUAL "desktop")
        set(package tessarine)
    endif()
    install(FILES packaging/copyright ${man_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
            COMPONENT ${component})
endforeach()

if(TARGET tessarine)
    install(FILES ${man_dir}/tessarine.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT desktop)
    install(FILES packaging/tessarine.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            COMPONENT desktop)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessarine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tessarine maintainers <maintainers@users.noreply.c-seed-ed789c00.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET tessarine)
    list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME tessarine-cli)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME tessarine)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "tessarine-cli (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_CLI_DESCRIPTION
    "copy web sites to disk for offline use (command line)\n\
tessarine-cli copies web sites into project files: a crawl by parallel\n\
workers with rules for directories, file names, servers, file kinds and\n\
sizes; the copy can then be listed, searched, served on 127.0.0.1, checked\n\
for changes and exported to a folder, a ZIP archive or an e-book.")
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION
    "copy web sites to disk for offline use (desktop program)\n\
Tessarine is the desktop program for the project files of tessarine-cli:\n\
it crawls sites, shows the site tree and the pages in its own browser pane,\n\
and exports, searches and checks the copies.")
include(CPack)
