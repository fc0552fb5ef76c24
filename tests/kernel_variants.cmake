# The kernel checker: every registered variant of both plug-ins against its
# reference, kernel by kernel and in whole frames.
include(${CMAKE_CURRENT_LIST_DIR}/kernel_check/kernel_check.cmake)
yc_add_test(kernel_variants_test PREFIX kernels SOURCES kernel_variants_test.cpp LIBS kernel_check)
