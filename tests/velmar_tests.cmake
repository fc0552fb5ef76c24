yc_add_test(velmar_tests
  SOURCES velmar_tables_test.cpp velmar_table_math_test.cpp velmar_kernels_test.cpp velmar_frame_test.cpp
  LIBS velmar_core)

if(WIN32)
  add_test(NAME velmar.dll_exports_only_GetFilterTable
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_plugin_dll.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:velmar>)
elseif(NOT YC_SANITIZE AND NOT YC_TSAN)
  add_test(NAME velmar.module_exports_only_GetFilterTable
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_plugin_module.sh $<TARGET_FILE:velmar>)
endif()
