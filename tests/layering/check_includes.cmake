# Fails when a file of a layer includes a header of a layer it may not use (a layer above it,
# or one beside it that it does not name). The link check catches upward calls; this catches
# upward includes that only use inline code or constants.
#
# Called with SOURCE_DIR and LAYERS (layer names separated by ","), and for each layer L,
# USES_L: the layers L may include, itself among them, separated by ",".
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" layers "${LAYERS}")
set(violations "")
foreach(layer IN LISTS layers)
  string(REPLACE "," ";" allowed "${USES_${layer}}")
  file(GLOB_RECURSE files ${SOURCE_DIR}/corvane/${layer}/*.h ${SOURCE_DIR}/corvane/${layer}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]corvane/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "corvane/([a-z_]+)/" ignored "${line}")
      set(target "${CMAKE_MATCH_1}")
      if(target STREQUAL "")
        # corvane/corvane.h, the umbrella: only for users, never inside the library.
        string(APPEND violations "\n  ${file}: ${line} (the umbrella header)")
      elseif(NOT target IN_LIST allowed)
        string(APPEND violations "\n  ${file}: ${line} (${layer} may use: ${USES_${layer}})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "includes that cross the layer rules:${violations}")
endif()
message(STATUS "every include of layers ${LAYERS} stays within its layer rules")
