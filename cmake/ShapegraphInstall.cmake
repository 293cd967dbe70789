# Install rules: after `cmake --install`, a prefix holds the headers, the
# library (static, or a shared object with its SONAME links under
# BUILD_SHARED_LIBS), the exported target shapegraph::graph with a package
# config and version file for find_package(shapegraph CONFIG), and
# shapegraph.pc for pkg-config; when the ONNX importer is built, also the
# importer's static archives, its header <shapegraph/onnx/import.hpp> and
# the exported target shapegraph::onnx, which the config gives when it
# finds protobuf (the component `onnx`).
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

# shapegraph_install_package(<target> [ONNX <importer> <message classes>])
#   Installs <target> as shapegraph::<its EXPORT_NAME>, the public headers
#   under src/graph (all but the check executable's src/graph/tests) as
#   <includedir>/graph, and the package files that find it again. With ONNX,
#   also the importer and the static library of ONNX's message classes that
#   it links (an export set of their own, shapegraph-onnx-targets, which the
#   config loads after finding protobuf), and the importer's header as
#   <includedir>/shapegraph/onnx/import.hpp.
function(shapegraph_install_package target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ONNX")
  set(config_dir "${CMAKE_INSTALL_LIBDIR}/cmake/shapegraph")
  set(generated "${PROJECT_BINARY_DIR}/package")

  set(SHAPEGRAPH_PACKAGE_HAS_ONNX FALSE)
  if(arg_ONNX)
    set(SHAPEGRAPH_PACKAGE_HAS_ONNX TRUE)
    install(TARGETS ${arg_ONNX} EXPORT shapegraph-onnx-targets
      ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
    install(FILES "${PROJECT_SOURCE_DIR}/src/onnx/import.hpp"
      DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/shapegraph/onnx")
    install(EXPORT shapegraph-onnx-targets
      NAMESPACE shapegraph::
      DESTINATION "${config_dir}")
  endif()

  install(TARGETS ${target} EXPORT shapegraph-targets)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/src/graph"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
    FILES_MATCHING PATTERN "*.hpp"
    PATTERN "tests" EXCLUDE)
  install(EXPORT shapegraph-targets
    NAMESPACE shapegraph::
    DESTINATION "${config_dir}")

  # The standard library this build compiles against, for the config to
  # compare with its user's.
  include("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ShapegraphStandardLibrary.cmake")
  shapegraph_standard_library(SHAPEGRAPH_BUILT_WITH)
  configure_package_config_file(
    "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/shapegraph-config.cmake.in"
    "${generated}/shapegraph-config.cmake"
    INSTALL_DESTINATION "${config_dir}")
  # Before 1.0 a minor release may change the interface, so only the same
  # major.minor is taken as compatible.
  write_basic_package_version_file("${generated}/shapegraph-config-version.cmake"
    VERSION "${PROJECT_VERSION}"
    COMPATIBILITY SameMinorVersion)
  install(FILES
    "${generated}/shapegraph-config.cmake"
    "${generated}/shapegraph-config-version.cmake"
    DESTINATION "${config_dir}")
  install(FILES "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ShapegraphStandardLibrary.cmake"
    DESTINATION "${config_dir}"
    RENAME shapegraph-standard-library.cmake)

  # The .pc file finds the prefix from its own place (${pcfiledir}), so the
  # prefix may be chosen at install time (cmake --install --prefix) or the
  # tree moved afterwards. Absolute install directories are kept as given.
  set(pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  if(IS_ABSOLUTE "${pc_dir}")
    set(pc_prefix "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH up "/root/${pc_dir}" "/root")
    string(REGEX REPLACE "/$" "" up "${up}")
    set(pc_prefix "\${pcfiledir}/${up}")
  endif()
  cmake_path(APPEND pc_includedir "\${prefix}" "${CMAKE_INSTALL_INCLUDEDIR}")
  cmake_path(APPEND pc_libdir "\${prefix}" "${CMAKE_INSTALL_LIBDIR}")
  get_target_property(pc_library ${target} OUTPUT_NAME)
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/shapegraph.pc.in"
    "${generated}/shapegraph.pc" @ONLY)
  install(FILES "${generated}/shapegraph.pc" DESTINATION "${pc_dir}")
endfunction()
