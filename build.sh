#!/usr/bin/env bash
# Sets up a Debian machine for Florisong, builds it, and runs the show or the tests.
#   ./build.sh run [florisong options]  build, then start the show (default: -w -r640x480)
#   ./build.sh test                     build plain and with address and undefined-behaviour
#                                       sanitizers and run every test in both; then check the
#                                       threads under the thread sanitizer
#   ./build.sh build                    only build, into build/
set -eu
cd "$(dirname "$0")"

# The one list of Debian packages the project needs (CI installs through here too).
packages=(cmake g++ make pkg-config libsdl1.2-dev libfreetype-dev libgtest-dev libbenchmark-dev libebur128-dev)
test_packages=(xvfb xdotool x11-apps imagemagick clang libclang-rt-14-dev fonts-dejavu-core)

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

jobs=$(nproc 2>/dev/null || echo 2)

build() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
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
  test)
    need "${packages[@]}" "${test_packages[@]}"
    build build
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
    sed -n '2,7p' "$0"
    exit 2
    ;;
esac
