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

# The filter inside libobs's own video path (OBS's core, the Media Source of
# obs-ffmpeg), under Xvfb with software OpenGL; a test of the test's own
# after ours receives the filtered frames.
find_package(X11)
if(NOT X11_FOUND)
  return()
endif()
add_executable(obs_core_tests obs_core_test.cpp)
target_link_libraries(obs_core_tests PRIVATE OBS::libobs X11::X11 GTest::gtest GTest::gtest_main)
target_include_directories(obs_core_tests PRIVATE ${PROJECT_SOURCE_DIR})
get_target_property(yc_libobs_location OBS::libobs IMPORTED_LOCATION_NONE)
get_filename_component(yc_libobs_libdir "${yc_libobs_location}" DIRECTORY)
target_compile_definitions(obs_core_tests PRIVATE
  FFMPEG_PATH="${YC_FFMPEG}" YCFILTER_PATH="$<TARGET_FILE:ycfilter>"
  TEST_SCRATCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/media_scratch"
  OBS_PLUGIN_DIR="${yc_libobs_libdir}/obs-plugins" OBS_DATA_DIR="/usr/share/obs/obs-plugins"
  YC_OBS_MODULE="$<TARGET_FILE:ycfilter_obs>" YC_OBS_DATA="${PROJECT_SOURCE_DIR}/obs/data")
add_dependencies(obs_core_tests ycfilter ycfilter_obs)
add_test(NAME obs.core.media_source_frames_filtered_as_ycfilter
         COMMAND sh -c "command -v xvfb-run >/dev/null || { echo 'skipped: xvfb-run is not installed'; exit 77; }; \
LIBGL_ALWAYS_SOFTWARE=1 exec timeout -k 10 120 xvfb-run -a $<TARGET_FILE:obs_core_tests>")
set_tests_properties(obs.core.media_source_frames_filtered_as_ycfilter PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
