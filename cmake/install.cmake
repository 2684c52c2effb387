# The libraries, their headers, a CMake package and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(libraries oq_zeq oq_log oq_mkn oq_nvm oq_cmc_parser oq_exc)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/oq_zeq)

# The libraries find each other wherever they are installed together.
set_target_properties(${libraries} PROPERTIES INSTALL_RPATH $ORIGIN)
install(TARGETS ${libraries} EXPORT oq_zeq INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/ TYPE INCLUDE)

install(EXPORT oq_zeq NAMESPACE oq_zeq:: FILE oq_zeqConfig.cmake DESTINATION ${package_dir})
write_basic_package_version_file(oq_zeqConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/oq_zeqConfigVersion.cmake DESTINATION ${package_dir})

file(RELATIVE_PATH headers_from_pc_file ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/oq_zeq.pc.in oq_zeq.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/oq_zeq.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
