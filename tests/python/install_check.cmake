# Installs the engine into prefixes of its own and imports the module from there with the stock
# interpreter: the module alone into PREFIX (its folder below it is MODULE_DIR), then everything
# under DESTDIR with the prefix /usr, where the module must land in Debian's
# lib/python3/dist-packages. With MAX_BYTES, the installed library and module must each be
# smaller. Run by CTest with BUILD_DIR, PREFIX, MODULE_DIR, PYTHON and MAX_BYTES.
function(import_from folder label)
  set(ENV{PYTHONPATH} "${folder}")
  execute_process(
    COMMAND "${PYTHON}" -c
            "import Avatera; assert Avatera.__file__.startswith('${folder}'), Avatera.__file__; print(Avatera.getScene().getNumPawns())"
    RESULT_VARIABLE imported OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT imported EQUAL 0 OR NOT output STREQUAL "0\n")
    file(REMOVE_RECURSE "${PREFIX}")
    message(FATAL_ERROR "importing the module installed ${label} failed: ${output}${errors}")
  endif()
endfunction()

function(check_size file)
  file(SIZE "${file}" bytes)
  message(STATUS "${file}: ${bytes} bytes")
  if(MAX_BYTES AND bytes GREATER MAX_BYTES)
    file(REMOVE_RECURSE "${PREFIX}")
    message(FATAL_ERROR "${file} is ${bytes} bytes, more than ${MAX_BYTES}")
  endif()
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
# The installs write their manifests into the build tree: a host's own manifests of earlier
# installs are put back afterwards, and none is left where there was none.
set(manifests install_manifest_python.txt install_manifest.txt)
foreach(manifest IN LISTS manifests)
  if(EXISTS "${BUILD_DIR}/${manifest}")
    file(READ "${BUILD_DIR}/${manifest}" "kept_${manifest}")
  endif()
endforeach()
function(restore_manifests)
  foreach(manifest IN LISTS manifests)
    if(DEFINED "kept_${manifest}")
      file(WRITE "${BUILD_DIR}/${manifest}" "${kept_${manifest}}")
    else()
      file(REMOVE "${BUILD_DIR}/${manifest}")
    endif()
  endforeach()
endfunction()
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}/own"
                        --component python
                RESULT_VARIABLE installed)
restore_manifests()
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "installing the module failed")
endif()
import_from("${PREFIX}/own/${MODULE_DIR}" "into its own prefix")

set(ENV{DESTDIR} "${PREFIX}/root")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix /usr
                RESULT_VARIABLE installed OUTPUT_QUIET)
unset(ENV{DESTDIR})
restore_manifests()
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "installing under /usr failed")
endif()
file(GLOB modules "${PREFIX}/root/usr/lib/python3/dist-packages/Avatera*.so")
file(GLOB_RECURSE libraries "${PREFIX}/root/usr/lib/libavatera.so.*.*")
if(NOT modules OR NOT libraries)
  file(REMOVE_RECURSE "${PREFIX}")
  message(FATAL_ERROR "no module in /usr/lib/python3/dist-packages or no library below /usr/lib")
endif()
import_from("${PREFIX}/root/usr/lib/python3/dist-packages" "under /usr")
foreach(file IN LISTS modules libraries)
  check_size("${file}")
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
