#!/usr/bin/env bash
# pip's way in, as a Python user takes it, in a scratch virtual environment
# made from Debian's Python with its packages (setuptools, wheel, numpy):
#   check_pip.sh SOURCE_DIR VERSION
# pip install --no-build-isolation of the clone, the package imported from
# outside it, pip show, pip uninstall; then pip wheel and an install of the
# wheel. pip must build in build-pip/, never in build/, and leave the clone's
# git status as it found it. Never touches the network: numpy, setuptools
# and wheel come from Debian.
set -euo pipefail
source=$1 version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1
# A second run rebuilds nothing in build-pip/; ccache spares the first one.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
fi

fail() {
  echo "check_pip: $*" >&2
  exit 1
}

in_git=0
git -C "$source" rev-parse --git-dir >/dev/null 2>&1 && in_git=1
status() { git -C "$source" status --porcelain --untracked-files=all; }
((in_git)) && before=$(status)

/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
python=$scratch/venv/bin/python
pip() { "$python" -m pip "$@"; }

# Imported from / so that nothing of the clone is on the path.
check_installed() {
  (cd / && "$python" - "$scratch/venv" "$version" <<'PY') || fail "$1: the installed package does not import and run"
import sys
from pathlib import Path
import numpy as np
import linefinder, linefinder.dask

venv, version = sys.argv[1:]
home = Path(linefinder.__file__).parent
assert str(home).startswith(venv), home
assert linefinder.__version__ == version, linefinder.__version__
for name in ("_core.pyi", "py.typed"):
    assert (home / name).is_file(), name
mask = np.zeros((5, 6), dtype=bool)
mask[:, 2] = True
assert linefinder.hough(mask).votes[0, 2 + 500] == 5
assert callable(linefinder.dask.map_files)
PY
  pip show linefinder >"$scratch/show" || fail "$1: pip show linefinder failed"
  grep -qx "Version: $version" "$scratch/show" || fail "$1: pip show linefinder gives no version $version"
  pip uninstall -y linefinder >/dev/null
  ! pip show linefinder >/dev/null 2>&1 || fail "$1: pip uninstall left linefinder"
  ! compgen -G "$scratch/venv/lib/python3*/site-packages/linefinder*" >/dev/null ||
    fail "$1: pip uninstall left files: $(echo "$scratch"/venv/lib/python3*/site-packages/linefinder*)"
}

(cd "$source" && pip install --no-build-isolation .) >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "pip install --no-build-isolation . failed"; }
check_installed "pip install"

(cd "$source" && pip wheel --no-build-isolation --no-deps -w "$scratch/wheels" .) >"$scratch/wheel.log" 2>&1 ||
  { cat "$scratch/wheel.log" >&2; fail "pip wheel --no-build-isolation . failed"; }
wheel=$(echo "$scratch"/wheels/linefinder-"$version"-*.whl)
[ -f "$wheel" ] || fail "pip wheel made no linefinder-$version wheel: $(ls "$scratch/wheels")"
pip install "$wheel" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "pip install of the wheel failed"; }
check_installed "the wheel"

for leftover in "$source"/build/lib.* "$source"/build/bdist.* "$source"/build/temp.* \
  "$source"/*.egg-info "$source"/python/*.egg-info; do
  [ ! -e "$leftover" ] || fail "pip left $leftover"
done
[ -f "$source/build-pip/cmake/CMakeCache.txt" ] || fail "pip did not build in build-pip/"
if ((in_git)); then
  after=$(status)
  [ "$before" = "$after" ] || fail "pip changed the clone's git status: $(diff <(echo "$before") <(echo "$after"))"
fi
echo "check_pip: pip install, pip wheel, pip show and pip uninstall of linefinder $version work"
