# One static library per subsystem folder, named avatera_<folder>. Sources are globbed so adding
# a file needs no CMake edit; CONFIGURE_DEPENDS re-globs on every build.
set(AVATERA_LAYERS "" CACHE INTERNAL "")

# Compiles a target's sources as code of the shared library (see the top-level CMakeLists.txt).
function(avatera_library_code target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${target} PRIVATE ${AVATERA_LIBRARY_COMPILE_OPTIONS})
endfunction()

function(avatera_add_layer name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBRARIES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h")
  if(NOT sources)
    return()
  endif()
  set(target avatera_${name})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  avatera_library_code(${target})
  foreach(dep IN LISTS ARG_DEPENDS)
    if(TARGET avatera_${dep})
      target_link_libraries(${target} PUBLIC avatera_${dep})
    endif()
  endforeach()
  if(ARG_LIBRARIES)
    target_link_libraries(${target} PUBLIC ${ARG_LIBRARIES})
  endif()
  set(AVATERA_LAYERS ${AVATERA_LAYERS} ${name} CACHE INTERNAL "")
endfunction()
