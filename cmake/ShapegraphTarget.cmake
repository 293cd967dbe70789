# One place for what every target of this project shares.
include(GNUInstallDirs)

# shapegraph_target_defaults(<target>)
#   C++23 without extensions, the project's warnings, and warnings as errors
#   when SHAPEGRAPH_WARNINGS_AS_ERRORS is on.
function(shapegraph_target_defaults target)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  target_compile_features(${target} PRIVATE cxx_std_23)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wconversion -Wshadow
      # g++ 12 at -O2 reports false maybe-uninitialized warnings inside
      # libstdc++ for a std::variant holding a std::string returned through
      # std::expected (GraphError inside Result).
      $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>
      $<$<BOOL:${SHAPEGRAPH_WARNINGS_AS_ERRORS}>:-Werror>)
  endif()
endfunction()

# shapegraph_library_defaults(<target>)
#   What the library needs beyond the shared defaults. Its objects are
#   position-independent, so that the static archive links into a shared
#   object or plugin as well as into an executable; a build that sets
#   CMAKE_POSITION_INDEPENDENT_CODE itself keeps its choice. A shared build
#   (BUILD_SHARED_LIBS) gets a versioned file and SONAME: before 1.0 a minor
#   release may break the interface, so the SONAME carries major.minor
#   (libshapegraph.so.0.1), from 1.0 on the major version alone.
function(shapegraph_library_defaults target)
  if(NOT DEFINED CMAKE_POSITION_INDEPENDENT_CODE)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  if(PROJECT_VERSION_MAJOR EQUAL 0)
    set(soversion "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
  else()
    set(soversion "${PROJECT_VERSION_MAJOR}")
  endif()
  set_target_properties(${target} PROPERTIES
    VERSION "${PROJECT_VERSION}"
    SOVERSION "${soversion}")
endfunction()
