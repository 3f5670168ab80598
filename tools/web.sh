#!/usr/bin/env bash
# The runtime compiled to WebAssembly, the first part of the calculator in a
# web page.
#
#   bash tools/web.sh           install what is missing, build into build-web/
#   bash tools/web.sh --test    build, then run the runtime folders' unit tests
#                               and the calculator's digest as WebAssembly under Node
#
# Debian's emscripten (3.1.6) needs Debian's JavaScript modules: NODE_PATH
# points at them whichever node is first on PATH; Node's own fetch is off
# so that the generated loader reads the .wasm from disk.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-build}

packages=(emscripten nodejs)
source tools/install_packages.sh
install_packages "${packages[@]}"

export NODE_PATH=/usr/share/nodejs
node=$(command -v node)

jobs=$(nproc)
# Emscripten's own cache stays frozen (it has the -pthread libraries prebuilt).
cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$node;--no-experimental-fetch" \
  -DCMAKE_BUILD_TYPE=Release -DVP_WINDOW=OFF -DVP_BENCH=OFF -DVP_WERROR=ON \
  -DCMAKE_C_FLAGS=-pthread -DCMAKE_CXX_FLAGS=-pthread \
  "-DCMAKE_EXE_LINKER_FLAGS=-pthread -sINITIAL_MEMORY=268435456 -sPTHREAD_POOL_SIZE=8"
cmake --build build-web -j"$jobs"

if [ "$mode" = "--test" ]; then
  ctest --test-dir build-web --output-on-failure -j2
fi
