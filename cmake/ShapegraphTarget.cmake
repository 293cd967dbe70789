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
