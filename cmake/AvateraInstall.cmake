# What `cmake --install` places: the shared library, the engine's headers, a CMake package
# (find_package(Avatera) -> Avatera::avatera) and a pkg-config file (avatera.pc).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Headers keep the source tree's layout, so that hosts include them as the engine does
# ("api/avm_host.h", "scene/av_scene.h").
set(AVATERA_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/avatera")
set(AVATERA_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Avatera")

install(TARGETS avatera EXPORT AvateraTargets LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
if(AVATERA_INSTALL_STRIPPED)
  install(CODE "
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:avatera>\"
      RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(WARNING \"could not strip the installed library\")
    endif()
  ")
endif()
install(DIRECTORY "${PROJECT_SOURCE_DIR}/src/" DESTINATION "${AVATERA_INSTALL_INCLUDEDIR}"
        FILES_MATCHING PATTERN "*.h"
        PATTERN "avatera_layers.h" EXCLUDE)
install(EXPORT AvateraTargets NAMESPACE Avatera:: DESTINATION "${AVATERA_INSTALL_CMAKEDIR}")

configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/AvateraConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/AvateraConfig.cmake" INSTALL_DESTINATION "${AVATERA_INSTALL_CMAKEDIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/AvateraConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/AvateraConfig.cmake"
              "${PROJECT_BINARY_DIR}/AvateraConfigVersion.cmake"
        DESTINATION "${AVATERA_INSTALL_CMAKEDIR}")

set(pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH AVATERA_PC_PREFIX_FROM_PCDIR "/prefix/${pc_dir}" "/prefix")
string(REGEX REPLACE "/$" "" AVATERA_PC_PREFIX_FROM_PCDIR "${AVATERA_PC_PREFIX_FROM_PCDIR}")
configure_file("${PROJECT_SOURCE_DIR}/cmake/avatera.pc.in" "${PROJECT_BINARY_DIR}/avatera.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/avatera.pc" DESTINATION "${pc_dir}")
