# ycfilter's picture and video support: present when built with YC_WITH_MEDIA.
if(NOT TARGET ycfilter_media)
  return()
endif()

yc_add_test(media_colour_tests SOURCES media_colour_test.cpp LIBS ycfilter_media)
target_compile_definitions(media_colour_tests PRIVATE SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
# The fast colour conversion against the straightforward one, bit for bit.
add_library(yc_reference_colour STATIC support/reference_colour_converter.cpp)
target_include_directories(yc_reference_colour PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(yc_reference_colour PUBLIC ycfilter_media)
yc_add_test(media_conversion_variants_tests SOURCES media_conversion_variants_test.cpp LIBS yc_reference_colour)

# Joining the pieces of inputs whose clock restarts (MPEG-TS recordings).
yc_add_test(media_joiner_tests SOURCES media_timestamp_joiner_test.cpp LIBS ycfilter_media)

# The frame pipeline's stages and frame threads, with a source and sink of its own.
yc_add_test(media_pipeline_tests SOURCES frame_pipeline_test.cpp frame_threads_test.cpp LIBS ycfilter_media)
target_compile_definitions(media_pipeline_tests PRIVATE
  VELMAR_PLUGIN_PATH="$<TARGET_FILE:velmar>"
  TESSOLVE_PLUGIN_PATH="$<TARGET_FILE:tessolve>")
add_dependencies(media_pipeline_tests velmar tessolve)

# The end-to-end tests make their inputs with FFmpeg's command-line tools.
find_program(YC_FFMPEG ffmpeg)
find_program(YC_FFPROBE ffprobe)
if(NOT YC_FFMPEG OR NOT YC_FFPROBE)
  message(WARNING "ffmpeg/ffprobe not found: media_cli_tests are not built (run scripts/setup.sh)")
  return()
endif()
yc_add_test(media_cli_tests SOURCES media_cli_test.cpp LIBS ycfilter_media)
target_compile_definitions(media_cli_tests PRIVATE
  YCFILTER_PATH="$<TARGET_FILE:ycfilter>"
  VELMAR_PLUGIN_PATH="$<TARGET_FILE_DIR:ycfilter>/velmar.so"
  TESSOLVE_PLUGIN_PATH="$<TARGET_FILE_DIR:ycfilter>/tessolve.so"
  FFMPEG_PATH="${YC_FFMPEG}"
  FFPROBE_PATH="${YC_FFPROBE}"
  SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples"
  TEST_SCRATCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/media_scratch")
add_dependencies(media_cli_tests ycfilter)

# ycfilter into every common picture and video format and named encoder.
yc_add_test(media_formats_tests SOURCES media_formats_test.cpp LIBS ycfilter_media)
target_compile_definitions(media_formats_tests PRIVATE
  YCFILTER_PATH="$<TARGET_FILE:ycfilter>"
  FFMPEG_PATH="${YC_FFMPEG}"
  FFPROBE_PATH="${YC_FFPROBE}"
  SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples"
  TEST_SCRATCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/media_scratch")
add_dependencies(media_formats_tests ycfilter)

# --frames A:B by seeking, against decoding from the start.
yc_add_test(media_seek_tests SOURCES media_seek_test.cpp LIBS ycfilter_media)
target_compile_definitions(media_seek_tests PRIVATE
  FFMPEG_PATH="${YC_FFMPEG}"
  TEST_SCRATCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/media_scratch")

# ycfilter between ffmpeg commands: pipes, --format, --loglevel, --version.
yc_add_test(media_pipes_tests SOURCES media_pipes_test.cpp LIBS ycfilter_media)
target_compile_definitions(media_pipes_tests PRIVATE
  YCFILTER_PATH="$<TARGET_FILE:ycfilter>"
  FFMPEG_PATH="${YC_FFMPEG}"
  FFPROBE_PATH="${YC_FFPROBE}"
  PROJECT_VERSION="${PROJECT_VERSION}"
  TEST_SCRATCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/media_scratch")
add_dependencies(media_pipes_tests ycfilter)
# ycfilter --sweep: contact sheets against separate runs on the crop.
yc_add_test(media_contact_sheet_tests SOURCES media_contact_sheet_test.cpp LIBS ycfilter_lib)
target_compile_definitions(media_contact_sheet_tests PRIVATE
  YCFILTER_PATH="$<TARGET_FILE:ycfilter>"
  FFMPEG_PATH="${YC_FFMPEG}"
  FFPROBE_PATH="${YC_FFPROBE}"
  TEST_SCRATCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/media_scratch")
add_dependencies(media_contact_sheet_tests ycfilter)

# ycfilter's output side: stream choices, encoder settings, faststart,
# player-friendly formats, default qualities, pictures in RGB.
yc_add_test(ycfilter_output_options_tests SOURCES ycfilter_output_options_test.cpp LIBS ycfilter_media)
target_compile_definitions(ycfilter_output_options_tests PRIVATE
  YCFILTER_PATH="$<TARGET_FILE:ycfilter>"
  FFMPEG_PATH="${YC_FFMPEG}"
  FFPROBE_PATH="${YC_FFPROBE}"
  TEST_SCRATCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/media_scratch")
add_dependencies(ycfilter_output_options_tests ycfilter)
