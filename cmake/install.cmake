# Install rules.  The Debian packages are made from these by debian/.
include(CMakePackageConfigHelpers)

set_target_properties(vok_conf PROPERTIES PUBLIC_HEADER include/vok_conf.h)
install(TARGETS vokgetconf vokcheckconf voksetconf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vok_conf vok_conf_shared EXPORT vok_confTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(vok_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vok_conf)
install(EXPORT vok_confTargets NAMESPACE vok_conf:: DESTINATION ${vok_cmake_dir})
configure_package_config_file(cmake/vok_confConfig.cmake.in
    ${PROJECT_BINARY_DIR}/vok_confConfig.cmake INSTALL_DESTINATION ${vok_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vok_confConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vok_confConfig.cmake ${PROJECT_BINARY_DIR}/vok_confConfigVersion.cmake
    DESTINATION ${vok_cmake_dir})

# The .pc names the prefix it is installed for, and its directories below
# that prefix as ${prefix}/..., so that a tree moved elsewhere is found
# with pkgconf --define-prefix (pkgconf still leaves out the system
# directories they expand to); it is made when installing, since cmake
# --install --prefix may choose another prefix than the one configured.
# A tree staged under DESTDIR is found with PKG_CONFIG_SYSROOT_DIR.
set(pc_out ${PROJECT_BINARY_DIR}/vok_conf.pc)
install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(libdir \"${CMAKE_INSTALL_LIBDIR}\")
    foreach(dir includedir libdir)
        if(NOT IS_ABSOLUTE \"\${\${dir}}\")
            set(\${dir} \"\\\${prefix}/\${\${dir}}\")
        endif()
    endforeach()
    set(version \"${PROJECT_VERSION}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/cmake/vok_conf.pc.in\" \"${pc_out}\" @ONLY)
")
install(FILES ${pc_out} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Manual pages go compressed, as Debian keeps them.
set(man_pages man/vokgetconf.1 man/vokcheckconf.1 man/voksetconf.1 man/vok.conf.5 man/vok_conf.3
    man/read_vok_conf.3 man/find_vok_conf.3 man/free_vok_conf.3 man/def_vok_conf.3 man/get_vok_def.3
    man/get_vok_all.3)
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
# name of the command being completed, so the other two names are links to
# it.
set(vok_completions ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES completion/vokgetconf DESTINATION ${vok_completions})
foreach(program IN ITEMS vokcheckconf voksetconf)
    install(CODE "
        set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${vok_completions}\")
        message(STATUS \"Installing: \${dir}/${program} -> vokgetconf\")
        file(REMOVE \"\${dir}/${program}\")
        file(CREATE_LINK vokgetconf \"\${dir}/${program}\" SYMBOLIC)")
endforeach()
# zsh's completion of all three, where Debian's zsh looks for completions
# of packages.
install(FILES completion/_vokgetconf DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
# The configuration file that sets nothing and shows the defaults: a
# package installs it as /etc/ax25/vok.conf; an install to a prefix leaves
# /etc alone and puts it beside the documentation.
install(FILES etc/vok.conf DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/vok.conf examples/print_values.c DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
