#!/usr/bin/env bash
# Installs the engine into a prefix of its own and builds and runs examples/c_host against it,
# as the README tells a user to.
# Usage: example_c_host_test.sh <build tree> <source tree> <scratch folder> [extra C flags]
set -euo pipefail
build=$1
source=$2
scratch=$3
cflags=${4:-}
rm -rf "$scratch"
mkdir -p "$scratch"
if ! cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  exit 1
fi
output=$(bash "$source/examples/c_host/build_and_run.sh" "$scratch/prefix" "$scratch/build" \
  /usr/share/assimp/models/BVH "$cflags")
echo "$output"
# Both builds ran to their end.
test "$(grep -c "C example animated walker" <<<"$output")" -eq 2
rm -rf "$scratch"
