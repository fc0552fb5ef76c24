# The fingerprint program is built by both the native and the Windows tree;
# the native tree compares the two when it knows where the Windows tree is.
add_executable(fingerprint cross_platform/fingerprint.cpp)
target_link_libraries(fingerprint PRIVATE velmar_core ychost)
target_include_directories(fingerprint PRIVATE ${PROJECT_SOURCE_DIR})

set(YC_WIN32_BUILD_DIR "" CACHE PATH "A built 32-bit Windows tree to compare results with")
if(YC_WIN32_BUILD_DIR AND NOT WIN32)
  set(win32_bin ${YC_WIN32_BUILD_DIR}/bin)
  set(runner /usr/bin/env YC_WINEPREFIX=${YC_WIN32_BUILD_DIR}/wine/prefix /bin/bash
             ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${win32_bin}/fingerprint.exe)
  set(compare ${CMAKE_CURRENT_SOURCE_DIR}/cross_platform/compare.sh $<TARGET_FILE:fingerprint> ${runner} --)
  set(plugins $<TARGET_FILE:velmar>=Z:${win32_bin}/velmar.auf $<TARGET_FILE:tessolve>=Z:${win32_bin}/tessolve.auf
              $<TARGET_FILE:drovane>=Z:${win32_bin}/drovane.auf)
  add_test(NAME crossplatform.every_table_identical COMMAND ${compare} tables)
  add_test(NAME crossplatform.frames_identical COMMAND ${compare} frames ${plugins})
  add_test(NAME crossplatform.frames_identical_in_hostile_fpu_mode COMMAND ${compare} frames ${plugins} --hostile-fpu)
  add_test(NAME crossplatform.ycfilter_output_identical
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cross_platform/compare_ycfilter.sh $<TARGET_FILE:ycfilter>
                   /usr/bin/env YC_WINEPREFIX=${YC_WIN32_BUILD_DIR}/wine/prefix /bin/bash
                   ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${win32_bin}/ycfilter.exe)
  set_tests_properties(crossplatform.every_table_identical crossplatform.frames_identical
                       crossplatform.frames_identical_in_hostile_fpu_mode crossplatform.ycfilter_output_identical
                       PROPERTIES TIMEOUT 1200)
endif()
