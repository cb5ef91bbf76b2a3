#!/usr/bin/env bash
# Installs the engine into a prefix of its own, then builds the C demo host out of the tree
# against that copy twice, through the CMake package and through pkg-config, and runs both.
# Usage: installed_package_test.sh <build tree> <source tree> <scratch folder> <Python library
#        folder> [extra C flags]
set -euo pipefail
build=$1
source=$2
scratch=$3
python_lib=$4
cflags=${5:-}

rm -rf "$scratch"
mkdir -p "$scratch"
prefix="$scratch/prefix"

run_logged() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    echo "installed package: failed: $*"
    cat "$log"
    exit 1
  fi
}

# Runs a demo build and checks that it finished and used the installed library.
check_demo() {
  local program=$1 label=$2
  # ldd's whole output is read first: grep -q stopping early would fail the pipe under pipefail
  local libraries
  libraries=$(ldd "$program")
  if ! grep -q "$prefix/.*libavatera" <<<"$libraries"; then
    echo "installed package: the $label build does not load the installed library"
    echo "$libraries"
    exit 1
  fi
  run_logged "$scratch/$label-run.txt" "$program" "$source/data" "$python_lib"
  if ! grep -q "C demo host: done" "$scratch/$label-run.txt"; then
    echo "installed package: the $label build did not finish"
    cat "$scratch/$label-run.txt"
    exit 1
  fi
  echo "installed package: the $label build ran: $(grep -c ' s  place' "$scratch/$label-run.txt") reports"
}

run_logged "$scratch/install.log" cmake --install "$build" --prefix "$prefix"

run_logged "$scratch/configure.log" cmake -S "$source/apps/c_host" -B "$scratch/cmake-build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$cflags"
run_logged "$scratch/build.log" cmake --build "$scratch/cmake-build"
check_demo "$scratch/cmake-build/avatera_c_demo" cmake

pc_file=$(find "$prefix" -name avatera.pc | head -n 1)
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc_file")
libdir=$(pkg-config --variable=libdir avatera)
# shellcheck disable=SC2046,SC2086
run_logged "$scratch/pkg-config-build.log" cc -std=c11 -Wall -Wextra -pedantic -Werror $cflags \
  -o "$scratch/pkg-config-demo" "$source/apps/c_host/c_demo_host.c" \
  $(pkg-config --cflags avatera) $(pkg-config --libs avatera) -lm "-Wl,-rpath,$libdir"
check_demo "$scratch/pkg-config-demo" pkg-config
rm -rf "$scratch"
