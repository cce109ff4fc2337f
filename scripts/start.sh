#!/usr/bin/env bash
# Installs what the build needs, builds Lumivo and starts the editor on a demo data folder
# (build/demo-data, or $LUMIVO_DATA), made with lumivo-cli the first time: one screen and a
# playbill of text and clock items. Arguments go to lumivo (for example /s2).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
data=${LUMIVO_DATA:-$PWD/build/demo-data}
if [ ! -f "$data/screen.cfg" ]; then
  bash scripts/make-demo-data.sh build/release/bin/lumivo-cli "$data"
  echo "Made a demo data folder in $data"
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  echo "No display: starting lumivo under Xvfb (nothing will be visible)." >&2
  exec xvfb-run -a build/release/bin/lumivo --data "$data" "$@"
fi
exec build/release/bin/lumivo --data "$data" "$@"
