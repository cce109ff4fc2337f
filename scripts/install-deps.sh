#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Lumivo needs.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev libasio-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libfreetype-dev libpng-dev zlib1g-dev fonts-wqy-zenhei fonts-dejavu-core xfonts-terminus xfonts-base
  libgif-dev libcurl4-openssl-dev libssl-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  qt6-image-formats-plugins libpoppler-qt6-dev qt6-svg-dev xvfb xauth
  python3-pyftpdlib iproute2
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
