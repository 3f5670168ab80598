#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, then builds the program,
# the tests and the benchmarks into build/ with GCC (and, with --sanitize,
# the unit tests and the fuzzers with Clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/). Both builds treat
# warnings as errors. With --packages-only it installs the packages alone.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config python3 clang
  libcli11-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev time
  libcairo2-dev libxml2-utils poppler-utils
  freeglut3-dev libglew-dev libglu1-mesa-dev libgl1-mesa-dri
  libx11-dev libxext-dev libxtst-dev
  xvfb xauth x11-utils xdotool openbox
  libncurses-dev libtermkey-dev tmux ncurses-base locales
  file lintian desktop-file-utils appstream man-db libxml2-utils
  libclang-rt-14-dev
  pybind11-dev python3-dev python3-pytest python3-numpy python3-pandas python3-venv python3-setuptools
)

source tools/install_packages.sh
install_packages "${packages[@]}"

if [ "${1:-}" = "--packages-only" ]; then exit 0; fi

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVP_WERROR=ON
cmake --build build -j"$jobs"

if [ "${1:-}" = "--sanitize" ]; then
  cmake -S . -B build-sanitize -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DVP_WERROR=ON -DVP_SANITIZE=ON -DVP_WINDOW=OFF -DVP_BENCH=OFF -DVP_FUZZ=ON
  cmake --build build-sanitize -j"$jobs"
fi
