# Install rules and the Debian package.
include(CMakePackageConfigHelpers)

set_target_properties(vok_conf PROPERTIES PUBLIC_HEADER include/vok_conf.h)
install(TARGETS vokgetconf vokcheckconf voksetconf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vok_conf EXPORT vok_confTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(vok_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vok_conf)
install(EXPORT vok_confTargets NAMESPACE vok_conf:: DESTINATION ${vok_cmake_dir})
configure_package_config_file(cmake/vok_confConfig.cmake.in
    ${PROJECT_BINARY_DIR}/vok_confConfig.cmake INSTALL_DESTINATION ${vok_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vok_confConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vok_confConfig.cmake ${PROJECT_BINARY_DIR}/vok_confConfigVersion.cmake
    DESTINATION ${vok_cmake_dir})

# The .pc finds its prefix from where it stands, so that a tree installed
# under DESTDIR or moved elsewhere still builds.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH pc_prefix_from_pcdir /prefix/${pc_dir} /prefix)
string(REGEX REPLACE "/$" "" pc_prefix_from_pcdir "${pc_prefix_from_pcdir}")
configure_file(cmake/vok_conf.pc.in ${PROJECT_BINARY_DIR}/vok_conf.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vok_conf.pc DESTINATION ${pc_dir})

# Manual pages go compressed, as Debian keeps them.
set(man_pages man/vokgetconf.1 man/vokcheckconf.1 man/voksetconf.1 man/vok.conf.5)
set(man_gz)
foreach(page IN LISTS man_pages)
    get_filename_component(name ${page} NAME)
    string(REGEX REPLACE ".*\\." "" section ${name})
    set(gz ${PROJECT_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${gz}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/${page} > ${gz}
        DEPENDS ${PROJECT_SOURCE_DIR}/${page} VERBATIM)
    list(APPEND man_gz ${gz})
    install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_gz})

# One completion file serves every program; bash-completion loads it by the
# name of the command being completed.
foreach(program IN ITEMS vokgetconf vokcheckconf voksetconf)
    install(FILES completion/vokgetconf DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME ${program})
endforeach()
install(FILES examples/vok.conf examples/print_values.c DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME vokgetconf)
set(CPACK_PACKAGE_VENDOR "vok packet-radio installation")
set(CPACK_PACKAGE_CONTACT "vok maintainers <maintainers@users.noreply.c-seed-eec8894b.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print settings of the vok packet-radio installation")
set(CPACK_PACKAGE_DESCRIPTION
    "vokgetconf reads the vok configuration file (/etc/ax25/vok.conf), merges it with the built-in defaults and prints values or listings for shell scripts and people. The package also carries the vok_conf static library and its C header, for programs that read the same file the same way.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
