#!/usr/bin/env bash
# Installs the browser tests' npm packages (playwright-core, pinned by
# package-lock.json) into tests/web/node_modules when they are missing or
# older than the lock file. The browser tests run side by side, so one
# install at a time: the others wait for it instead of finding half a
# node_modules (npm ci empties it first).
set -eu
cd "$(dirname "$0")"
exec 9>node_modules.lock
flock 9
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund >/dev/null
fi
