#!/usr/bin/env bash
# Makes a demo data folder with lumivo-cli: the default screen (128 x 64, full colour) and a
# playbill of two programs, the first with a text window beside a clock window, the second a
# full-screen clock. Usage: make-demo-data.sh LUMIVO-CLI DATA-FOLDER
set -euo pipefail
cli=$1
data=$2
mkdir -p "$data"
run() { "$cli" --data "$data" "$@" >/dev/null; }
run screens default
# A fixed transition (1) instead of a random one, so every run shows the same.
run settings set CUSTOM "Default Effect" 1
run doc --screen 1 new
# 0 program, 1 window, 2 item (image-mode "Welcome"); a text-mode item after it.
run doc --screen 1 add item --ref 2
run doc --screen 1 kind 3 6
# A second window (5) with a clock (6) beside the first.
run doc --screen 1 windows 2 --program 0
run doc --screen 1 kind 5 5
# A second program (6) of one clock.
run doc --screen 1 add program --ref 0
run doc --screen 1 kind 8 5
"$cli" --data "$data" doc --screen 1 show >/dev/null
