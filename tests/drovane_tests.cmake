# Unit tests of the opponent-colour DCT denoiser.
yc_add_test(drovane_frame_test SOURCES drovane_frame_test.cpp LIBS drovane_core ychost)

if(WIN32)
  add_test(NAME drovane.dll_exports_only_GetFilterTable
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_plugin_dll.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:drovane>)
elseif(NOT YC_SANITIZE AND NOT YC_TSAN)
  add_test(NAME drovane.module_exports_only_GetFilterTable
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_plugin_module.sh $<TARGET_FILE:drovane>)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/kernel_check/kernel_check.cmake)
yc_add_test(drovane_kernels_test SOURCES drovane_kernels_test.cpp LIBS kernel_check)
