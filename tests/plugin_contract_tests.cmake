# What every plug-in owes the host, one table row per plug-in: through their
# callbacks directly, and as built libraries loaded by our host.
yc_add_test(plugin_contract_tests PREFIX contract SOURCES plugin_contract_test.cpp
            LIBS ychost velmar_core tessolve_core drovane_core kernel_check ycfilter_lib)
target_compile_definitions(plugin_contract_tests PRIVATE
  VELMAR_PLUGIN_PATH="${YC_TEST_PATH_PREFIX}$<TARGET_FILE:velmar>"
  TESSOLVE_PLUGIN_PATH="${YC_TEST_PATH_PREFIX}$<TARGET_FILE:tessolve>"
  DROVANE_PLUGIN_PATH="${YC_TEST_PATH_PREFIX}$<TARGET_FILE:drovane>")
add_dependencies(plugin_contract_tests velmar tessolve drovane)
