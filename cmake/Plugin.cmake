# yc_add_plugin(NAME CORE_TARGET EXPORT_SOURCE)
# Builds a loadable plug-in module that exports only GetFilterTable and links
# against nothing but the system's C run-time.
# Every plug-in goes into the Windows release zip.
function(yc_add_plugin name core export_source)
  add_library(${name} MODULE ${export_source})
  set_property(GLOBAL APPEND PROPERTY YC_PLUGINS ${name})
  target_link_libraries(${name} PRIVATE ${core})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    # The editor's plug-in file extension.
    set_target_properties(${name} PROPERTIES SUFFIX ".auf")
    # Linked as an object, so that it replaces the run-time's definition.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/frame/win32_runtime.cpp)
  endif()
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti)
  if(NOT WIN32)
    target_link_options(${name} PRIVATE -Wl,--as-needed -Wl,--no-undefined -static-libgcc -static-libstdc++)
  endif()
endfunction()

# Plug-in code is plain C++ without exceptions, run-time type information or
# symbols visible outside the module.
function(yc_plugin_code target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endfunction()

# A source file whose code uses AVX2; it runs only after a CPU check.
function(yc_avx2_source source)
  yc_vector_source(${source} -mavx2)
endfunction()

# A source file whose code uses AVX-512 (F, BW, DQ, VL); it runs only after a
# CPU check.
function(yc_avx512_source source)
  yc_vector_source(${source} -mavx512f -mavx512bw -mavx512dq -mavx512vl)
endfunction()

function(yc_vector_source source)
  set(options ${ARGN})
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    # 32-bit Windows keeps the stack only 16-byte aligned: have the assembler
    # emit unaligned moves for any spill wider than that.
    list(APPEND options -Wa,-muse-unaligned-vector-move)
  endif()
  set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()
