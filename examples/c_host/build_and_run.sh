#!/usr/bin/env bash
# Builds the C example host against the engine installed in <prefix>, through the CMake package
# and through pkg-config, into <build folder>, and runs both builds.
# Usage: build_and_run.sh <prefix> <build folder> [BVH folder] [extra C flags]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1
out=$2
bvh=${3:-/usr/share/assimp/models/BVH}
cflags=${4:-}
mkdir -p "$out"

echo "== the CMake package (find_package(Avatera))"
cmake -S "$here" -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$cflags" >"$out/cmake-configure.log"
cmake --build "$out/cmake" >"$out/cmake-build.log"
"$out/cmake/avatera_example_c_host" "$bvh"

echo "== pkg-config"
PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name avatera.pc | head -n 1)")
export PKG_CONFIG_PATH
# The runpath lets the program find libavatera.so.0 in a prefix the loader does not search.
# shellcheck disable=SC2046,SC2086
cc -std=c11 -Wall -Wextra $cflags -o "$out/pkg-config-host" "$here/main.c" \
  $(pkg-config --cflags avatera) $(pkg-config --libs avatera) \
  "-Wl,-rpath,$(pkg-config --variable=libdir avatera)"
"$out/pkg-config-host" "$bvh"
