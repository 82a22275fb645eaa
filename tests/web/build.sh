#!/usr/bin/env bash
# Builds the page and the Node programs (./build.sh web) for the browser
# tests; exits 77 (skipped) only when emscripten or Node is not installed.
#   tests/web/build.sh SOURCE_DIR
set -eu
src=$1
for tool in emcc node; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
"$src/build.sh" web
