# The OBS module: its filter callbacks driven with frames of each format
# OBS hands async filters, against ycfilter on the same frames.
if(NOT TARGET yc_obs_core OR NOT TARGET ycfilter_media)
  return()
endif()
yc_add_media_test(obs_filter_tests SOURCES obs_filter_test.cpp LIBS yc_obs_core YCFILTER FFMPEG)

# OBS Studio itself recording a scene with the filter under Xvfb, without
# network, against ycfilter's result recorded the same way. Not in sanitizer
# builds: an instrumented module cannot be loaded into the uninstrumented OBS.
if(YC_SANITIZE OR YC_TSAN)
  return()
endif()
add_test(NAME obs.studio.records_the_filtered_scene
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/obs_studio_recording.sh $<TARGET_FILE:ycfilter_obs> $<TARGET_FILE:ycfilter>
                 ${CMAKE_CURRENT_BINARY_DIR}/obs_studio_scratch)
set_tests_properties(obs.studio.records_the_filtered_scene PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
