#!/bin/bash
# Runs the README's tutorial as a reader would: the shell blocks between the tutorial markers,
# in order, from the source folder, with this build's programs in place of build/release/bin.
# Any command that fails fails the walk; programs it left running are stopped with it.
set -euo pipefail
readme=$1
bin=$2
script=$(awk '/<!-- tutorial:begin -->/ {on = 1; next}
              /<!-- tutorial:end -->/ {on = 0}
              on && /^```/ {fence = !fence; next}
              on && fence {print}' "$readme")
if [ -z "$script" ]; then
    echo "no tutorial between the markers in $readme" >&2
    exit 1
fi
script=${script//'$PWD/build/release/bin'/$bin}
cd "$(dirname "$readme")"
exec bash -euo pipefail -c "trap 'kill \$(jobs -p) 2>/dev/null || true' EXIT
$script"
