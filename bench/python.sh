#!/bin/sh
# Builds the Python package in release mode (build-pybench/, no window) and runs
# bench/python_hough.py: linefinder.hough against scikit-image and OpenCV in
# one process. Installs the two peers when they are missing (needs root);
# nothing else in the project needs them.
#   bench/python.sh [CMAKE-ARGUMENTS...]   (REPEATS=n, default 5)
set -eu
cd "$(dirname "$0")/.."
for p in python3-skimage python3-opencv; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$p" >/dev/null
  fi
done
build=build-pybench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLINEFINDER_WITH_QT=OFF "$@" >/dev/null
ninja -C "$build" linefinder_core >/dev/null
PYTHONPATH="$build/python" exec /usr/bin/python3 bench/python_hough.py "${REPEATS:-5}"
