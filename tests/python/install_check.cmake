# Installs the extension module into a prefix of its own and imports it from there with the
# stock interpreter. Run by CTest with BUILD_DIR, PREFIX, MODULE_DIR and PYTHON.
file(REMOVE_RECURSE "${PREFIX}")
# The install writes its manifest into the build tree: a host's own manifest of an earlier
# install is put back afterwards, and none is left where there was none.
set(manifest "${BUILD_DIR}/install_manifest_python.txt")
set(had_manifest FALSE)
if(EXISTS "${manifest}")
  set(had_manifest TRUE)
  file(READ "${manifest}" manifest_text)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                        --component python
                RESULT_VARIABLE installed)
if(had_manifest)
  file(WRITE "${manifest}" "${manifest_text}")
else()
  file(REMOVE "${manifest}")
endif()
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "installing the module failed")
endif()
set(ENV{PYTHONPATH} "${PREFIX}/${MODULE_DIR}")
execute_process(
  COMMAND "${PYTHON}" -c
          "import Avatera; assert Avatera.__file__.startswith('${PREFIX}'), Avatera.__file__; print(Avatera.getScene().getNumPawns())"
  RESULT_VARIABLE imported OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(REMOVE_RECURSE "${PREFIX}")
if(NOT imported EQUAL 0 OR NOT output STREQUAL "0\n")
  message(FATAL_ERROR "importing the installed module failed: ${output}${errors}")
endif()
