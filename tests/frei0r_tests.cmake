# The frei0r modules: in-process through dlopen, and in the real hosts.
if(NOT TARGET frei0r_velmar OR NOT TARGET ycfilter_media)
  return()
endif()

yc_add_test(frei0r_module_tests SOURCES frei0r_module_test.cpp
  LIBS yc_frei0r_core velmar_core tessolve_core ycfilter_media ${CMAKE_DL_LIBS})
target_compile_definitions(frei0r_module_tests PRIVATE FREI0R_MODULE_DIR="${CMAKE_BINARY_DIR}/frei0r-1")
add_dependencies(frei0r_module_tests frei0r_velmar frei0r_tessolve)
