# The browser build, made with emcmake (./build.sh web): the program as a
# page (index.html, index.js, index.wasm in FLORISONG_PAGE_DIR), and for
# Node the renderer and a benchmark of the replayer. Included by the top
# CMakeLists.txt in place of the desktop targets.
set(FLORISONG_PAGE_DIR "${CMAKE_BINARY_DIR}/page" CACHE PATH "Where the page's three files go")

# Emscripten's own SDL 1.2 (its JavaScript library); no threads.
set(web_flags -sUSE_SDL=1 -msimd128 -mbulk-memory -flto)
add_compile_options(${web_flags})
add_link_options(${web_flags})

add_subdirectory(replayer)
add_library(florisong_core STATIC
  ${ASSET_SOURCES} ${DRAW_SOURCES} ${TEXT_SOURCES} ${SCENE_SOURCES} ${APP_SOURCES}
  ${PLATFORM_SOURCES} platform/screen_web.cpp app/platform_web.cpp)
target_include_directories(florisong_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(florisong_core PUBLIC florisong_replayer)

# The page: our own shell page around the program. The page starts main
# itself on the first click, tap or key (browsers allow sound only then).
add_executable(florisong_page app/main.cpp)
target_link_libraries(florisong_page PRIVATE florisong_core)
set_target_properties(florisong_page PROPERTIES
  OUTPUT_NAME index SUFFIX ".html"
  RUNTIME_OUTPUT_DIRECTORY "${FLORISONG_PAGE_DIR}"
  LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/shell.html")
target_link_options(florisong_page PRIVATE
  --shell-file "${CMAKE_SOURCE_DIR}/web/shell.html"
  -sENVIRONMENT=web -sINVOKE_RUN=0 -sALLOW_MEMORY_GROWTH=1
  # Debian's emscripten fails to call its HTML minifier; the page is small.
  -sMINIFY_HTML=0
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
