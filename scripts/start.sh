#!/usr/bin/env bash
# Installs what the build needs, builds Lumivo and starts it on a demo data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
data=${LUMIVO_DATA:-$PWD/build/demo-data}
mkdir -p "$data"
cli=build/release/bin/lumivo-cli
if [ -x build/release/bin/lumivo ]; then
  exec build/release/bin/lumivo --data "$data" "$@"
fi
# Until the editor is built: what the editor would start with, shown as JSON.
echo "== folders"
"$cli" --data "$data" folders
echo "== settings ($data/Lumivox.ini)"
"$cli" --data "$data" settings show
echo "== languages"
"$cli" --data "$data" languages
echo "== the default screen"
"$cli" --data "$data" screens default
"$cli" --data "$data" screens list
echo "== the document opened at start"
"$cli" --data "$data" start "$@"
