# The browser build, made with emcmake (./build.sh web): the program for
# the page (index.js and index.wasm in FLORISONG_PAGE_DIR) with the page's
# own files and icons beside it, and for Node the renderer and a benchmark
# of the replayer. Included by the top CMakeLists.txt in place of the
# desktop targets.
#
# Browsers without WebAssembly SIMD get a second build of the program,
# made in a tree of its own with FLORISONG_WEB_SIMD off: index-nosimd.js and
# index-nosimd.wasm, into the same folder (the page chooses).
set(FLORISONG_PAGE_DIR "${CMAKE_BINARY_DIR}/page" CACHE PATH "Where the page's files go")
option(FLORISONG_WEB_SIMD "Build with WebAssembly SIMD (off: the build for browsers without it)" ON)

# Emscripten's own SDL 1.2 (its JavaScript library); no threads.
set(web_flags -sUSE_SDL=1 -mbulk-memory -flto)
if(FLORISONG_WEB_SIMD)
  list(APPEND web_flags -msimd128)
  set(program_name index)
else()
  set(program_name index-nosimd)
endif()
add_compile_options(${web_flags})
add_link_options(${web_flags})

add_subdirectory(replayer)
add_library(florisong_core STATIC
  ${ASSET_SOURCES} ${DRAW_SOURCES} ${TEXT_SOURCES} ${SCENE_SOURCES} ${APP_SOURCES}
  ${PLATFORM_SOURCES} platform/screen_web.cpp app/platform_web.cpp)
target_include_directories(florisong_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(florisong_core PUBLIC florisong_replayer)

# The program for the page (web/): the page loads it and starts main
# itself on the first click, tap or key (browsers allow sound only then).
add_executable(florisong_page app/main.cpp)
target_link_libraries(florisong_page PRIVATE florisong_core)
set_target_properties(florisong_page PROPERTIES
  OUTPUT_NAME ${program_name} SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${FLORISONG_PAGE_DIR}")
target_link_options(florisong_page PRIVATE
  -sENVIRONMENT=web -sINVOKE_RUN=0 -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=callMain,UTF8ToString)

# For Node (files through Node's own file system): the tools' renderer
# decoding a tune, which the sound test holds against the desktop's
# qblrender, and the replayer benchmark.
add_executable(decode_tune tests/web/decode_tune.cpp tools/lib/render_tune.cpp tools/lib/resample.cpp)
add_executable(bench_replayer_wasm bench/replayer_wasm.cpp)
foreach(t decode_tune bench_replayer_wasm)
  target_link_libraries(${t} PRIVATE florisong_core)
  # Node 20 has fetch, which this emscripten would use on a file path:
  # compile the module synchronously from the file instead.
  target_link_options(${t} PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
    -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0)
endforeach()

# The page's own files, icons included, with the SIMD build only: one tree
# writes them. The icons are the flower as the desktop's build/mkicon draws
# it (-s 48, 192 and 512, then packed by ImageMagick's convert with
# -define png:compression-level=9): it draws with the desktop's SDL, so
# they are kept in web/ rather than drawn here.
if(FLORISONG_WEB_SIMD)
  set(page_sources index.html page.css page.js sw.js manifest.webmanifest
    icon-48.png icon-192.png icon-512.png)
  foreach(file ${page_sources})
    add_custom_command(OUTPUT "${FLORISONG_PAGE_DIR}/${file}"
      COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/web/${file}" "${FLORISONG_PAGE_DIR}/${file}"
      DEPENDS "${CMAKE_SOURCE_DIR}/web/${file}" VERBATIM)
    list(APPEND page_files "${FLORISONG_PAGE_DIR}/${file}")
  endforeach()
  add_custom_target(page_files ALL DEPENDS ${page_files})

  # The replayer for any web page: an ES module (replayer/florisong-replayer.js)
  # over the WebAssembly build of the C library (qbl_replayer.js and .wasm),
  # an AudioWorklet that plays what it renders, and an example page; all in
  # FLORISONG_PAGE_DIR/replayer/.
  set(qbl_web_dir "${FLORISONG_PAGE_DIR}/replayer")
  add_executable(qbl_replayer_js web/replayer/qbl_web.cpp)
  target_link_libraries(qbl_replayer_js PRIVATE florisong_replayer)
  set_target_properties(qbl_replayer_js PROPERTIES OUTPUT_NAME qbl_replayer SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY "${qbl_web_dir}")
  target_link_options(qbl_replayer_js PRIVATE
    -sMODULARIZE=1 -sEXPORT_ES6=1 -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0
    "-sEXPORTED_FUNCTIONS=_malloc,_free,_qbl_reset,_qbl_FreeTune,_qbl_RenderFloatPlanar,_qbl_GetStatus,_qbl_SeekTime,_qbl_GetLastErrorMessage"
    "-sEXPORTED_RUNTIME_METHODS=UTF8ToString,HEAPU8,HEAP32,HEAPF32")
  foreach(f florisong-replayer.js qbl-worklet.js example.html)
    configure_file(${CMAKE_SOURCE_DIR}/web/replayer/${f} ${qbl_web_dir}/${f} COPYONLY)
  endforeach()
endif()
