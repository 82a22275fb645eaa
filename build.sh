#!/usr/bin/env bash
# Sets up a Debian machine for Florisong, builds it, and runs the show or the tests.
#   ./build.sh run [florisong options]  build, then start the show (default: -w -r640x480)
#   ./build.sh test                     build plain and with address and undefined-behaviour
#                                       sanitizers and run every test in both; then check the
#                                       threads under the thread sanitizer
#   ./build.sh build                    only build, into build/
#   ./build.sh web                      build the page for browsers into build-web/ (copy the
#                                       files there to any web server)
#   ./build.sh web serve [PORT]         build it, then serve build-web/ on 127.0.0.1 (port 8000)
set -eu
cd "$(dirname "$0")"

# The one list of Debian packages the project needs (CI installs through here too).
packages=(cmake g++ make pkg-config libsdl1.2-dev libfreetype-dev libgtest-dev libbenchmark-dev libebur128-dev
  zlib1g-dev libflac-dev libavformat-dev libavcodec-dev libavutil-dev libswresample-dev)
test_packages=(xvfb xdotool libx11-dev x11-apps imagemagick clang libclang-rt-14-dev fonts-dejavu-core desktop-file-utils man-db
  dpkg-dev lintian appstream ffmpeg)
# The replayer built for aarch64 and run under qemu: the same bytes on another machine.
test_packages+=(gcc-aarch64-linux-gnu g++-aarch64-linux-gnu qemu-user)
# The browser build (Debian's emscripten, with its own SDL 1.2) and the browser test's Chromium.
web_packages=(emscripten python3)
browser_test_packages=(chromium)

# Installs the Debian packages that are missing: with apt-get when run as
# root, otherwise names them and stops.
need() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Florisong needs these Debian packages: ${missing[*]}"
    echo "Install them with: sudo apt-get install ${missing[*]}"
    exit 1
  fi
}

# Node.js and npm may come from Debian or from elsewhere (one package with
# both): only when the commands are missing are Debian's packages asked for.
need_node() {
  command -v node >/dev/null || need nodejs
  command -v npm >/dev/null || need npm
}

jobs=$(nproc 2>/dev/null || echo 2)

build() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# The page, built by emscripten into build-web/; its CMake tree (and the
# Node programs: decode_tune.js, bench_replayer_wasm.js) is build-emcc/,
# and build-emcc-nosimd/ makes the program again for browsers without
# WebAssembly SIMD. emcc's JavaScript optimiser finds its modules only
# through NODE_PATH.
build_web() {
  need "${web_packages[@]}"
  need_node
  export NODE_PATH=/usr/share/nodejs
  local tree simd
  for tree in build-emcc:ON build-emcc-nosimd:OFF; do
    simd=${tree#*:} tree=${tree%:*}
    emcmake cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DFLORISONG_PAGE_DIR="$PWD/build-web" \
      -DFLORISONG_WEB_SIMD="$simd" >/dev/null
    cmake --build "$tree" -j "$jobs"
  done
}

run_tests() {
  local dir=$1; shift
  echo "== tests in $dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@"
}

case "${1:-run}" in
  run)
    need "${packages[@]}"
    build build
    shift || true
    if [ $# -eq 0 ]; then set -- -w -r640x480; fi
    exec ./build/florisong "$@"
    ;;
  build)
    need "${packages[@]}"
    build build
    ;;
  web)
    build_web
    if [ "${2:-}" = serve ]; then
      port=${3:-8000}
      echo "Florisong is at http://127.0.0.1:$port/ (Ctrl-C ends the server)"
      exec python3 -m http.server --bind 127.0.0.1 "$port" --directory build-web
    fi
    echo "The page is in build-web/: ./build.sh web serve shows it"
    ;;
  test)
    need "${packages[@]}" "${test_packages[@]}" "${web_packages[@]}" "${browser_test_packages[@]}"
    need_node
    build build
    build_web   # the browser tests of the plain build use it
    run_tests build
    build build-asan -DFLORISONG_SANITIZE=ON -DFLORISONG_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan
    # The thread sanitizer looks at what runs on several threads (the tests
    # labelled "threads"): the real program clicked at random for 90 s, the
    # captions, the audio device, the shell's clock, the scene, the show.
    build build-tsan -DFLORISONG_TSAN=ON -DFLORISONG_BENCH=OFF
    run_tests build-tsan -L threads
    ;;
  *)
    sed -n '2,10p' "$0"
    exit 2
    ;;
esac
