# Filter presets, the noise estimate and the pure parts of contact sheets;
# the command-line cases drive ycfilter through a POSIX shell.
if(WIN32)
  return()
endif()
yc_add_test(ycfilter_presets_tests SOURCES ycfilter_presets_test.cpp LIBS ycfilter_lib)
target_compile_definitions(ycfilter_presets_tests PRIVATE
  YCFILTER_PATH="$<TARGET_FILE:ycfilter>"
  TEST_SCRATCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/presets_scratch")
add_dependencies(ycfilter_presets_tests ycfilter)
