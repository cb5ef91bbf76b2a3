# One static library per subsystem folder, named avatera_<folder>. Sources are globbed so adding
# a file needs no CMake edit; CONFIGURE_DEPENDS re-globs on every build.
set(AVATERA_LAYERS "" CACHE INTERNAL "")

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
