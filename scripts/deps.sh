#!/usr/bin/env bash
# Installs the Debian packages the project needs, when they are missing.
# Usage: scripts/deps.sh [build|test]   (test adds what only the test run needs)
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libsqlite3-dev libcurl4-openssl-dev libssl-dev openssl nlohmann-json3-dev libglm-dev libbullet-dev
  libsdl2-dev libsdl2-ttf-dev libgl-dev libgl1-mesa-dri fonts-dejavu-core
  libcli11-dev libcpp-httplib-dev libpq-dev libpng-dev
  rapidjson-dev libsimdjson-dev libtweeny-dev
  xvfb xauth
)
if [[ "${1:-build}" == test ]]; then
  # Fuzzing, the format check, and the servers and browser the integration tests and benchmarks start.
  packages+=(clang-14 libclang-rt-14-dev clang-format postgresql haproxy nginx-light chromium chromium-driver)
  # The web build (scripts/web-deps.sh installs the rest of what it needs) and its tests.
  packages+=(emscripten nodejs python3)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing Debian packages. Run as root:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
