#!/usr/bin/env bash
# Installs the Debian packages the build, tests and demo need; only those missing, so running it
# again is cheap and changes nothing. With --fuzz, also what `make fuzz` needs (clang and its
# fuzzer runtime), which CI does not.
set -euo pipefail

packages=(
  cmake ninja-build pkg-config g++ make ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev
  liblapack-dev libblas-dev
  libann-dev
  libstb-dev libassimp-dev
  xvfb xauth libgl-dev libglu1-mesa-dev libglew-dev libgl1-mesa-dri libglx-mesa0 libx11-dev libpng-dev
  libxerces-c-dev librapidxml-dev libsndfile1-dev
  python3 python3-dev pybind11-dev
  assimp-testmodels pink-pony-data
  activemq default-jre-headless
  libespeak-ng-dev
  libopenal-dev libsndfile1-dev
  libode-dev netpbm librecast-dev
  locales
)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg -s "$package" >/dev/null 2>&1; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
