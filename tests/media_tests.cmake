# ycfilter's picture and video support: present when built with YC_WITH_MEDIA.
if(NOT TARGET ycfilter_media)
  return()
endif()

# One media test: yc_add_test with the paths its words ask for, as compile
# definitions, and the programs it runs built before it.
#   SAMPLES   SAMPLES_DIR, the bundled pictures
#   PLUGINS   VELMAR_PLUGIN_PATH, TESSOLVE_PLUGIN_PATH, DROVANE_PLUGIN_PATH
#   FFMPEG    FFMPEG_PATH, FFPROBE_PATH and TEST_SCRATCH_DIR for the files it makes
#   YCFILTER  YCFILTER_PATH
# DEFINES adds definitions of its own; LIBS defaults to ycfilter_media.
function(yc_add_media_test name)
  cmake_parse_arguments(T "SAMPLES;PLUGINS;FFMPEG;YCFILTER" "" "SOURCES;LIBS;DEFINES" ${ARGN})
  if(NOT T_LIBS)
    set(T_LIBS ycfilter_media)
  endif()
  yc_add_test(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS})
  set(defines ${T_DEFINES})
  if(T_SAMPLES)
    list(APPEND defines SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
  endif()
  if(T_PLUGINS)
    list(APPEND defines VELMAR_PLUGIN_PATH="$<TARGET_FILE:velmar>" TESSOLVE_PLUGIN_PATH="$<TARGET_FILE:tessolve>"
         DROVANE_PLUGIN_PATH="$<TARGET_FILE:drovane>")
    add_dependencies(${name} velmar tessolve drovane)
  endif()
  if(T_FFMPEG)
    list(APPEND defines FFMPEG_PATH="${YC_FFMPEG}" FFPROBE_PATH="${YC_FFPROBE}"
         TEST_SCRATCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/media_scratch")
  endif()
  if(T_YCFILTER)
    list(APPEND defines YCFILTER_PATH="$<TARGET_FILE:ycfilter>")
    add_dependencies(${name} ycfilter)
  endif()
  if(defines)
    target_compile_definitions(${name} PRIVATE ${defines})
  endif()
endfunction()

yc_add_media_test(media_colour_tests SOURCES media_colour_test.cpp SAMPLES)
# The fast colour conversion against the straightforward one, bit for bit.
add_library(yc_reference_colour STATIC support/reference_colour_converter.cpp)
target_include_directories(yc_reference_colour PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(yc_reference_colour PUBLIC ycfilter_media)
yc_add_media_test(media_conversion_variants_tests SOURCES media_conversion_variants_test.cpp LIBS yc_reference_colour)
yc_add_media_test(media_host_images_tests SOURCES media_host_images_test.cpp)
yc_add_media_test(media_picture_pool_tests SOURCES media_picture_pool_test.cpp)

# Joining the pieces of inputs whose clock restarts (MPEG-TS recordings).
yc_add_media_test(media_joiner_tests SOURCES media_timestamp_joiner_test.cpp)
# Keeping the copied streams to the span of the chosen pictures.
yc_add_media_test(media_range_gate_tests SOURCES media_range_gate_test.cpp)

# The progress line's last state against the estimated total.
yc_add_media_test(media_progress_line_tests SOURCES media_progress_line_test.cpp)

# The frame pipeline's stages and frame threads, with a source and sink of its own.
yc_add_media_test(media_pipeline_tests SOURCES frame_pipeline_test.cpp frame_threads_test.cpp PLUGINS)

# The end-to-end tests make their inputs with FFmpeg's command-line tools.
find_program(YC_FFMPEG ffmpeg)
find_program(YC_FFPROBE ffprobe)
if(NOT YC_FFMPEG OR NOT YC_FFPROBE)
  message(WARNING "ffmpeg/ffprobe not found: media_cli_tests are not built (run scripts/setup.sh)")
  return()
endif()
yc_add_media_test(media_cli_tests SOURCES media_cli_test.cpp YCFILTER PLUGINS FFMPEG SAMPLES)

# ycfilter into every common picture and video format and named encoder.
yc_add_media_test(media_formats_tests SOURCES media_formats_test.cpp YCFILTER FFMPEG SAMPLES)

# --frames A:B by seeking, against decoding from the start.
yc_add_media_test(media_seek_tests SOURCES media_seek_test.cpp FFMPEG)

# Pictures far apart with sound between them: memory bounded by time.
yc_add_media_test(media_memory_tests SOURCES media_memory_test.cpp YCFILTER FFMPEG)

# ycfilter between ffmpeg commands: pipes, --format, --loglevel, --version.
yc_add_media_test(media_pipes_tests SOURCES media_pipes_test.cpp YCFILTER FFMPEG
                  DEFINES PROJECT_VERSION="${PROJECT_VERSION}")
# ycfilter --sweep: contact sheets against separate runs on the crop.
yc_add_media_test(media_contact_sheet_tests SOURCES media_contact_sheet_test.cpp LIBS ycfilter_lib YCFILTER FFMPEG)

# ycfilter's output side: stream choices, encoder settings, faststart,
# player-friendly formats, default qualities, pictures in RGB.
yc_add_media_test(ycfilter_output_options_tests SOURCES ycfilter_output_options_test.cpp YCFILTER FFMPEG)

# Whether an input was read to its end, irregular timing into every
# encoder, MP4 chapters through a pipe.
yc_add_media_test(media_input_ends_tests SOURCES media_input_ends_test.cpp YCFILTER FFMPEG)

# ycfilter ended from outside: a closed log pipe, Ctrl-C with and without --keep-partial.
yc_add_media_test(media_signals_tests SOURCES media_signals_test.cpp YCFILTER FFMPEG)

# FFmpeg's log as ycfilter passes and keeps it: whole lines, and no exception into FFmpeg.
yc_add_media_test(media_ffmpeg_log_tests SOURCES media_ffmpeg_log_test.cpp YCFILTER FFMPEG)

# What becomes of sound and subtitle streams by default, when copied and
# when re-encoded, on the shapes users' files have.
yc_add_media_test(ycfilter_stream_fates_tests SOURCES ycfilter_stream_fates_test.cpp YCFILTER FFMPEG)

# --preset auto on a video file: decided on pictures spread through it.
yc_add_media_test(media_auto_preset_tests SOURCES media_auto_preset_test.cpp YCFILTER FFMPEG)
