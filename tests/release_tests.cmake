# The release zip's README and INSTALL files, filled in from their templates
# in packaging/; and, when a built Windows tree is known, the zip itself.
if(WIN32)
  return()
endif()
yc_add_test(release_docs_tests SOURCES release_docs_test.cpp LIBS ycfilter_lib PREFIX release)
target_compile_definitions(release_docs_tests PRIVATE PACKAGING_DIR="${PROJECT_SOURCE_DIR}/packaging")

if(YC_WIN32_BUILD_DIR)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME release.zip_carries_plugins_and_documents
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_release_zip.py
                   ${YC_WIN32_BUILD_DIR}/ostrel-quadrix-${PROJECT_VERSION}-win32.zip $<TARGET_FILE:release_docs>
                   ${PROJECT_SOURCE_DIR}/packaging)
endif()
