yc_add_test(velmar_tests
  SOURCES velmar_tables_test.cpp velmar_kernels_test.cpp velmar_frame_test.cpp
  LIBS velmar_core)
