# Unit tests of the denoiser. Each binary links its own copy of the core, and
# with it its own copy of the state the editor's adapter keeps.
yc_add_test(tessolve_shrink_table_test SOURCES tessolve_shrink_table_test.cpp LIBS tessolve_core)
yc_add_test(tessolve_shrink_arithmetic_test SOURCES tessolve_shrink_arithmetic_test.cpp LIBS tessolve_core)
yc_add_test(tessolve_transforms_test SOURCES tessolve_wht_test.cpp tessolve_dct_test.cpp LIBS tessolve_core)
yc_add_test(tessolve_block_kernels_test SOURCES tessolve_block_kernels_test.cpp LIBS tessolve_core)
yc_add_test(tessolve_block_grid_test SOURCES tessolve_block_grid_test.cpp LIBS tessolve_core)
yc_add_test(tessolve_plugin_test SOURCES tessolve_plugin_test.cpp LIBS tessolve_core)

if(WIN32)
  add_test(NAME tessolve.dll_exports_only_GetFilterTable
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_plugin_dll.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:tessolve>)
elseif(NOT YC_SANITIZE AND NOT YC_TSAN)
  add_test(NAME tessolve.module_exports_only_GetFilterTable
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_plugin_module.sh $<TARGET_FILE:tessolve>)
endif()
