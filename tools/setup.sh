#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, then builds the program,
# the tests and the benchmarks into build/ with GCC (and, with --sanitize,
# the unit tests and the fuzzers with Clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/). Both builds treat
# warnings as errors. With --packages-only it installs the packages alone;
# with --program it builds only the program and the modules it loads (the
# window and terminal front ends, Cairo), in the same build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config python3 clang
  libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev time
  libcairo2-dev libxml2-utils poppler-utils
  freeglut3-dev libglew-dev libglu1-mesa-dev libgl1-mesa-dri
  libx11-dev libxext-dev libxtst-dev
  xvfb xauth x11-utils xdotool openbox
  libncurses-dev libtermkey-dev tmux ncurses-base locales
  file lintian desktop-file-utils appstream man-db libxml2-utils gettext
  libclang-rt-14-dev
  pybind11-dev python3-dev python3-pytest python3-numpy python3-pandas python3-venv python3-setuptools
)

echo "== Debian packages: installing those that are missing"
source tools/install_packages.sh
install_packages "${packages[@]}"

if [ "${1:-}" = "--packages-only" ]; then exit 0; fi

jobs=$(nproc)
echo "== Configuring build/ (GCC, RelWithDebInfo, warnings as errors)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVP_WERROR=ON
if [ "${1:-}" = "--program" ]; then
  echo "== Building the program and its modules into build/app/"
  cmake --build build -j"$jobs" --target velocity_profile velocity_profile_interactive velocity_profile_cairo
  exit 0
fi
echo "== Building everything into build/: the program, the tests, the benchmarks, the Python module"
cmake --build build -j"$jobs"

if [ "${1:-}" = "--sanitize" ]; then
  echo "== Configuring and building build-sanitize/ (Clang, AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzers)"
  cmake -S . -B build-sanitize -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DVP_WERROR=ON -DVP_SANITIZE=ON -DVP_WINDOW=OFF -DVP_BENCH=OFF -DVP_FUZZ=ON
  cmake --build build-sanitize -j"$jobs"
fi
