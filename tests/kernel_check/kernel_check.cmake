# The kernel checker's library: every plug-in's kernel entries, the colour
# conversion's row loops and the whole-frame runner, shared by the tests,
# the benchmarks and the fuzzers.
# Included from each of them; the first inclusion defines the target.
if(NOT TARGET kernel_check)
  set(kernel_check_dir ${CMAKE_CURRENT_LIST_DIR})
  add_library(kernel_check STATIC
    ${kernel_check_dir}/block_kernel_entries.cpp
    ${kernel_check_dir}/block_patterns.cpp
    ${kernel_check_dir}/colour_row_entries.cpp
    ${kernel_check_dir}/drovane_kernel_entries.cpp
    ${kernel_check_dir}/line_kernel_entries.cpp
    ${kernel_check_dir}/sample_patterns.cpp
    ${kernel_check_dir}/variant_comparison.cpp
    ${kernel_check_dir}/variant_frames.cpp)
  target_include_directories(kernel_check PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(kernel_check PUBLIC velmar_core tessolve_core drovane_core colour ychost)
endif()
