#!/usr/bin/env bash
# Measures the page's frame costs at 3840 x 2160 and at a x3 phone in
# headless Chromium (tests/web/frame_costs.mjs says what it prints); the
# page is built first (./build.sh web) and served from 127.0.0.1. With
# budgets of render pixels given, it measures each (0: every device pixel):
#   tests/web/frame_costs.sh [SECONDS [BUDGET...]]
#   tests/web/frame_costs.sh 16 0 2100000 3000000
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
[ -f "$src/build-web/index.html" ] || "$src/build.sh" web
cd "$src/tests/web"
bash npm_deps.sh
port_file=$(mktemp)
python3 serve.py "$src/build-web" >"$port_file" 2>/dev/null &
server=$!
trap 'kill $server 2>/dev/null; rm -f "$port_file"' EXIT
for _ in $(seq 100); do [ -s "$port_file" ] && break; sleep 0.05; done
node frame_costs.mjs "http://127.0.0.1:$(cat "$port_file")/" "$@"
