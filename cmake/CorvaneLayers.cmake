# corvane_layer(<name> SOURCES ... [PUBLIC_HEADERS ...] [USES <layer>...])
#
# Declares one layer of the library as the object library corvane_<name>. SOURCES and
# PUBLIC_HEADERS are listed by hand, relative to the calling folder; headers under internal/ are
# never listed as public and never installed. USES names the lower layers this one may call; they
# must be declared before it, so the layers form a stack with nothing pointing back up.
#
# The layers are compiled with hidden visibility, inline functions included: libcorvane.so exports
# only what the public headers mark with CORVANE_EXPORT (corvane/automation/export.h).
#
# Unless CORVANE_CHECK_LAYERS is off, each layer is also linked on its own, with the layers it
# uses and nothing else, into a throwaway shared library built with --no-undefined: a layer that
# calls into a layer above it (or one it does not name) then fails to link.
function(corvane_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC_HEADERS;USES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "corvane_layer(${name}): unexpected arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(target corvane_${name})
  add_library(${target} OBJECT ${arg_SOURCES})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:corvane_warnings>)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)

  set(closure ${name})
  foreach(use IN LISTS arg_USES)
    if(NOT TARGET corvane_${use})
      message(FATAL_ERROR "layer ${name} uses ${use}, which is not declared below it")
    endif()
    # Object libraries have no link step: this passes on usage requirements only.
    target_link_libraries(${target} PUBLIC corvane_${use})
    get_property(used GLOBAL PROPERTY CORVANE_LAYER_CLOSURE_${use})
    list(APPEND closure ${used})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set_property(GLOBAL PROPERTY CORVANE_LAYER_CLOSURE_${name} ${closure})
  set_property(GLOBAL APPEND PROPERTY CORVANE_LAYERS ${name})

  set(sources)
  foreach(source IN LISTS arg_SOURCES)
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  endforeach()
  set_property(GLOBAL PROPERTY CORVANE_LAYER_SOURCES_${name} ${sources})
  foreach(header IN LISTS arg_PUBLIC_HEADERS)
    if(header MATCHES "(^|/)internal/")
      message(FATAL_ERROR "layer ${name}: ${header} is internal and cannot be public")
    endif()
    set_property(GLOBAL APPEND PROPERTY CORVANE_PUBLIC_HEADERS
                 ${CMAKE_CURRENT_SOURCE_DIR}/${header})
  endforeach()

  if(CORVANE_CHECK_LAYERS)
    set(objects)
    foreach(layer IN LISTS closure)
      list(APPEND objects $<TARGET_OBJECTS:corvane_${layer}>)
    endforeach()
    add_library(${target}_layer_check SHARED ${objects})
    set_target_properties(${target}_layer_check PROPERTIES LINKER_LANGUAGE CXX)
    target_link_options(${target}_layer_check PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
