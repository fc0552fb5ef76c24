add_library(not_a_plugin MODULE support/not_a_plugin.cpp)
set_target_properties(not_a_plugin PROPERTIES PREFIX "")

yc_add_test(host_tests SOURCES host_test.cpp LIBS ychost velmar_core)
target_compile_definitions(host_tests PRIVATE
  VELMAR_PLUGIN_PATH="${YC_TEST_PATH_PREFIX}$<TARGET_FILE:velmar>"
  TESSOLVE_PLUGIN_PATH="${YC_TEST_PATH_PREFIX}$<TARGET_FILE:tessolve>"
  NOT_A_PLUGIN_PATH="${YC_TEST_PATH_PREFIX}$<TARGET_FILE:not_a_plugin>")
add_dependencies(host_tests velmar tessolve not_a_plugin)

# Starting the pool's threads, with failures injected.
yc_add_test(host_pool_tests SOURCES thread_pool_start_test.cpp LIBS ychost)

# The image type's default row pitch.
yc_add_test(yc_image_tests SOURCES yc_image_test.cpp LIBS ychost)

# Which INPUT and OUTPUT names and options mean raw frames.
yc_add_test(endpoint_kinds_tests SOURCES endpoint_kinds_test.cpp LIBS ycfilter_lib)

# Raw frames through the shared source, pipeline and sink, and the run's
# thread budget, in both trees.
yc_add_test(pipeline_tests SOURCES raw_run_test.cpp thread_budget_test.cpp LIBS ycfilter_pipeline)

# The command-line tests drive ycfilter through a POSIX shell; under Wine
# the Windows build of the tool at least finds and lists the built-in plug-ins.
if(WIN32)
  add_test(NAME ycfilter.exe_lists_velmar COMMAND ycfilter velmar --list)
  add_test(NAME ycfilter.exe_lists_tessolve COMMAND ycfilter tessolve --list)
  add_test(NAME ycfilter.exe_lists_drovane COMMAND ycfilter drovane --list)
  set_tests_properties(ycfilter.exe_lists_velmar PROPERTIES PASS_REGULAR_EXPRESSION "track:3 +[^ ]+ +radius +3  1\\.\\.5")
  set_tests_properties(ycfilter.exe_lists_tessolve PROPERTIES PASS_REGULAR_EXPRESSION "check:1 +DCT +dct +0  0\\.\\.1")
  set_tests_properties(ycfilter.exe_lists_drovane PROPERTIES PASS_REGULAR_EXPRESSION "track:2 +[^ ]+ +threshold +28  10\\.\\.60")
else()
yc_add_test(ycfilter_tests SOURCES ycfilter_cli_test.cpp LIBS ycfilter_lib)
target_compile_definitions(ycfilter_tests PRIVATE
  YCFILTER_PATH="$<TARGET_FILE:ycfilter>"
  TEST_SCRATCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/scratch")
target_link_libraries(ycfilter_tests PRIVATE velmar_core)
add_dependencies(ycfilter_tests ycfilter)
# A plug-in of no known name, and the README table generator.
add_library(foreign_plugin MODULE support/foreign_plugin.cpp)
set_target_properties(foreign_plugin PROPERTIES PREFIX "")
target_include_directories(foreign_plugin PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(ycfilter_tests PRIVATE
  FOREIGN_PLUGIN_PATH="$<TARGET_FILE:foreign_plugin>"
  READMETABLES_PATH="$<TARGET_FILE:readme_tables>"
  README_PATH="${PROJECT_SOURCE_DIR}/README.md")
add_dependencies(ycfilter_tests foreign_plugin readme_tables)

# ycfilter and the user's files: outputs, permissions, signals, limits.
yc_add_test(ycfilter_files_tests SOURCES ycfilter_files_test.cpp LIBS ycfilter_pipeline)
target_compile_definitions(ycfilter_files_tests PRIVATE
  YCFILTER_PATH="$<TARGET_FILE:ycfilter>"
  TEST_SCRATCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/files_scratch")
add_dependencies(ycfilter_files_tests ycfilter)

# README.md's control tables and ycfilter's option table are the ones their rows make.
add_test(NAME readme.control_tables COMMAND readme_tables ${PROJECT_SOURCE_DIR}/README.md)

# Kdenlive's and Shotcut's descriptions of the filters against their control tables and presets.
yc_add_test(editor_effects_tests PREFIX editors SOURCES editor_effects_test.cpp LIBS ycfilter_lib)
endif()

yc_add_test(lifecycle_tests SOURCES lifecycle_stress_test.cpp LIBS velmar_core tessolve_core drovane_core)

# Several instances of the filters in one process, filtering at once.
yc_add_test(plugin_states_tests SOURCES plugin_states_test.cpp LIBS ychost velmar_core tessolve_core drovane_core PREFIX kit)

# Over-aligned records from every allocator, the plug-ins' heap included.
yc_add_test(heap_alignment_tests SOURCES heap_alignment_test.cpp LIBS frame PREFIX kit)

# The radio rule for check boxes.
yc_add_test(radio_checks_tests SOURCES radio_checks_test.cpp LIBS frame PREFIX kit)
