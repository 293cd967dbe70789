# Which C++ standard library a project compiles against. Code built against
# libstdc++ cannot link with code built against libc++ (the std:: names
# differ), so the build records its own and the installed package config
# compares the user's with it. This file is installed beside the config.

# shapegraph_standard_library(<out-var>)
#   Sets <out-var> to "libstdc++" or "libc++", the standard library that
#   CMAKE_CXX_COMPILER with CMAKE_CXX_FLAGS compiles against, or to "unknown"
#   when it is neither or C++ is not enabled. Flags that a project gives a
#   single target (target_compile_options) are not seen. The answer is kept
#   in the cache for as long as the compiler and flags stay the same.
function(shapegraph_standard_library out)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "CXX" IN_LIST languages)
    set(${out} unknown PARENT_SCOPE)
    return()
  endif()
  set(key "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_FLAGS}")
  if(DEFINED CACHE{SHAPEGRAPH_STANDARD_LIBRARY_OF}
     AND "$CACHE{SHAPEGRAPH_STANDARD_LIBRARY_OF}" STREQUAL "${key}")
    set(${out} "$CACHE{SHAPEGRAPH_STANDARD_LIBRARY}" PARENT_SCOPE)
    return()
  endif()

  # Compiling is enough (no link): <version> defines the library's own
  # macro, _LIBCPP_VERSION or __GLIBCXX__.
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  set(library unknown)
  foreach(candidate IN ITEMS "libstdc++=__GLIBCXX__" "libc++=_LIBCPP_VERSION")
    string(REPLACE "=" ";" candidate "${candidate}")
    list(GET candidate 0 name)
    list(GET candidate 1 macro)
    try_compile(is_it SOURCE_FROM_CONTENT standard_library.cpp
      "#include <version>\n#ifndef ${macro}\n#error not ${name}\n#endif\n"
      NO_CACHE)
    if(is_it)
      set(library "${name}")
      break()
    endif()
  endforeach()
  set(SHAPEGRAPH_STANDARD_LIBRARY "${library}" CACHE INTERNAL
    "The C++ standard library of CMAKE_CXX_COMPILER with CMAKE_CXX_FLAGS")
  set(SHAPEGRAPH_STANDARD_LIBRARY_OF "${key}" CACHE INTERNAL
    "The compiler and flags SHAPEGRAPH_STANDARD_LIBRARY was found with")
  set(${out} "${library}" PARENT_SCOPE)
endfunction()
