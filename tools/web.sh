#!/usr/bin/env bash
# The calculator in a web page: the program and the runtime's unit tests
# compiled to WebAssembly.
#
#   bash tools/web.sh               install what is missing, build the page into build-web/,
#                                   the site's own files in build-web/site/ (index.html,
#                                   page.js, velocity_profile.js/.wasm, ..., batch.html and
#                                   velocity_profile_batch.js/.wasm)
#   bash tools/web.sh --serve [PORT]  build, then serve build-web/site/ on 127.0.0.1:PORT
#                                   (8080 by default) with the cross-origin-isolation headers
#   bash tools/web.sh --test        build and bundle, then run the runtime folders' unit tests
#                                   and the calculator's digest as WebAssembly under Node, and
#                                   the pages and the bundle in headless Chromium
#                                   (tests/web/page_test.mjs)
#   bash tools/web.sh --bundle      build, then write build-web/velocity_profile-web-VERSION.zip:
#                                   the folder velocity_profile-web-VERSION/ with the files of
#                                   build-web/site/, to unpack on any static host
#
# Debian's emscripten (3.1.6) needs Debian's JavaScript modules: NODE_PATH
# points at them whichever node is first on PATH; Node's own fetch is off
# so that the generated loader reads the .wasm from disk.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-build}

# rsvg-convert (librsvg2-bin) draws the installed app's icons.
packages=(emscripten nodejs cmake python3 librsvg2-bin)
# The page's tests drive Debian's Chromium through its DevTools pipe.
if [ "$mode" = "--test" ]; then packages+=(chromium unzip); fi
# The release bundle (--bundle, and --test, which checks it).
if [ "$mode" = "--test" ] || [ "$mode" = "--bundle" ]; then packages+=(zip); fi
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
# The page alone, or with the tests everything.
if [ "$mode" = "--test" ]; then
  cmake --build build-web -j"$jobs"
else
  cmake --build build-web -j"$jobs" --target web_site
fi

# build-web/velocity_profile-web-VERSION.zip: the folder velocity_profile-web-VERSION/
# with build-web/site/'s files, staged beside the build and renamed over the
# last bundle only when whole.
write_bundle() {
  local version name staging
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-web/CMakeCache.txt)
  name=velocity_profile-web-$version
  staging=$(mktemp -d build-web/bundle.XXXXXX)
  mkdir "$staging/$name"
  cp -p build-web/site/* "$staging/$name/"
  (cd "$staging" && zip -q -r -X "$name.zip" "$name")
  if [ -e "build-web/$name.zip" ] && [ ! -f "build-web/$name.zip" ]; then
    echo "web.sh: build-web/$name.zip is not a regular file; the bundle is not written" >&2
    rm -rf "$staging"
    return 1
  fi
  mv -f "$staging/$name.zip" "build-web/$name.zip"
  rm -rf "$staging"
  echo "build-web/$name.zip: $(ls build-web/site | wc -l) files of build-web/site/ in $name/"
}

case "$mode" in
  --test)
    write_bundle
    ctest --test-dir build-web --output-on-failure -j2
    # The canvas is compared with the native program's picture of the same
    # screen, the batch page's table with the native command's: from the
    # native build (tools/setup.sh, which check.sh runs first).
    if [ ! -f build/CMakeCache.txt ]; then bash tools/setup.sh; fi
    cmake --build build -j"$jobs" --target web_reference_picture velocity_profile
    node tests/web/page_test.mjs build-web build/tests/web_reference_picture build/app/velocity_profile
    ;;
  --serve)
    exec python3 tools/serve_web.py build-web/site "${2:-8080}"
    ;;
  --bundle)
    write_bundle
    ;;
esac
