# The OBS module: its filter callbacks driven with frames of each format
# OBS hands async filters, against ycfilter on the same frames.
if(NOT TARGET yc_obs_core OR NOT TARGET ycfilter_media)
  return()
endif()
yc_add_media_test(obs_filter_tests SOURCES obs_filter_test.cpp LIBS yc_obs_core YCFILTER FFMPEG)
