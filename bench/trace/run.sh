#!/bin/bash
# Traces the headline scene's frames under valgrind's lackey and prints the 64-byte lines they
# touch by owner and allocation site (a few minutes for 2 characters and 3 frames).
#   bench/trace/run.sh [build dir] [characters] [frames]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
characters=${2:-2}
frames=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -std=c++17 -O2 -g -DNDEBUG -fno-pie -no-pie -I"$root/src" -I"$root/bench" -I"$root/tests" \
  "$here/character_frame_trace.cpp" -o "$work/trace" -L"$build/src" -lavatera \
  -Wl,-rpath,"$build/src"
c++ -std=c++17 -O2 "$here/trace_lines.cpp" -o "$work/trace_lines"
marker=$(nm "$work/trace" | awk '/ g_frameMarker$/ {print $1}')
# The trace maps lines to blocks through the heap's calls, so the frame pool hands its blocks to
# the heap here (as it does under the sanitizers): the lines of each block stay the same, but
# blocks made one after another no longer lie side by side as the pool lays them.
AVATERA_FRAME_POOL=off valgrind --tool=lackey --trace-mem=yes --log-fd=3 "$work/trace" \
  "$work/blocks" "$characters" "$frames" 3>&1 1>/dev/null 2>/dev/null |
  "$work/trace_lines" "$marker" "$work/lines"
python3 "$here/attribute_lines.py" "$work/blocks" "$work/lines" "$frames"
