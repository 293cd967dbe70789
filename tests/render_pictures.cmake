# Draws the zoo's models with `shapegraph-models` and each set of DOT
# options below into DIRECTORY, then renders every picture with Graphviz
# (DOT): each must render with no complaint on its error output. Run by
# CTest (tests/CMakeLists.txt):
#
#   cmake -DMODELS=<shapegraph-models> -DDOT=<dot> -DDIRECTORY=<dir> -P render_pictures.cmake
set(option_sets
  "--fold-parameters"
  "--fold-parameters=all --fold-host-inputs=all --body-depth 0 --no-shapes"
  "--fold-parameters --body-depth 1 --label-line 100")
file(REMOVE_RECURSE "${DIRECTORY}")
set(index 0)
foreach(shown IN LISTS option_sets)
  separate_arguments(options UNIX_COMMAND "${shown}")
  set(pictures "${DIRECTORY}/${index}")
  execute_process(COMMAND "${MODELS}" "${pictures}" ${options} gpt2 bert_base
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "shapegraph-models ${shown} failed (${status}): ${errors}")
  endif()
  file(GLOB dot_files "${pictures}/*.dot")
  list(LENGTH dot_files count)
  if(NOT count EQUAL 2)
    message(FATAL_ERROR "shapegraph-models ${shown} wrote ${count} pictures, not 2")
  endif()
  foreach(dot_file IN LISTS dot_files)
    execute_process(COMMAND "${DOT}" -Tsvg "${dot_file}" -o "${dot_file}.svg"
      RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0 OR errors MATCHES "[Ee]rror|[Ss]yntax|UTF")
      message(FATAL_ERROR "Graphviz cannot render ${dot_file} (${shown}): ${errors}")
    endif()
  endforeach()
  # Folded, GPT-2 keeps one parameter box: the token embedding, which the
  # gather and the tied output projection both read.
  file(READ "${pictures}/gpt2.dot" gpt2)
  string(REGEX MATCHALL "Parameter" boxes "${gpt2}")
  list(LENGTH boxes box_count)
  if(shown MATCHES "=all")
    set(expected 0)
  else()
    set(expected 1)
  endif()
  if(NOT box_count EQUAL expected)
    message(FATAL_ERROR "GPT-2 drawn with ${shown} has ${box_count} parameter boxes, not ${expected}")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
message(STATUS "Graphviz rendered the pictures of every option set")
