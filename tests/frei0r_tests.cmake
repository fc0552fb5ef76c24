# The frei0r modules: in-process through dlopen, and in the real hosts.
if(NOT TARGET frei0r_velmar OR NOT TARGET ycfilter_media)
  return()
endif()

yc_add_test(frei0r_module_tests SOURCES frei0r_module_test.cpp
  LIBS yc_frei0r_core velmar_core tessolve_core drovane_core ycfilter_media ${CMAKE_DL_LIBS})
target_compile_definitions(frei0r_module_tests PRIVATE FREI0R_MODULE_DIR="${CMAKE_BINARY_DIR}/frei0r-1")
add_dependencies(frei0r_module_tests frei0r_velmar frei0r_tessolve frei0r_drovane)

# Each module in FFmpeg, MLT and GStreamer against ycfilter on the same clip
# (skipped only when a host is not installed: scripts/setup.sh installs all).
# Not in sanitizer builds: an instrumented module cannot be loaded into the
# uninstrumented hosts.
if(YC_SANITIZE OR YC_TSAN)
  return()
endif()
foreach(host ffmpeg melt gstreamer)
  foreach(filter velmar tessolve drovane)
    add_test(NAME frei0r.host.${host}.${filter}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/frei0r_hosts.sh ${host} ${filter} ${CMAKE_BINARY_DIR}/frei0r-1
                     $<TARGET_FILE:ycfilter>)
    set_tests_properties(frei0r.host.${host}.${filter} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
endforeach()

# melt rendering the project files Kdenlive and Shotcut save, with settings
# stored as our descriptions for them say (tools/editor_effects.h).
foreach(editor kdenlive shotcut)
  foreach(filter velmar tessolve drovane)
    add_test(NAME editors.project.${editor}.${filter}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/frei0r_hosts.sh ${editor} ${filter} ${CMAKE_BINARY_DIR}/frei0r-1
                     $<TARGET_FILE:ycfilter> ${CMAKE_BINARY_DIR}/editors)
    set_tests_properties(editors.project.${editor}.${filter} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
endforeach()

# Kdenlive and Shotcut under a screen of their own (Xvfb) listing the
# filters and showing a project's settings as the user set them; one program
# at a time, each bounded.
foreach(editor kdenlive shotcut)
  foreach(filter velmar tessolve drovane)
    add_test(NAME editors.gui.${editor}.${filter}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/editor_gui.sh ${editor} ${filter} ${CMAKE_BINARY_DIR})
    set_tests_properties(editors.gui.${editor}.${filter} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
                         RESOURCE_LOCK editor_gui)
  endforeach()
endforeach()
