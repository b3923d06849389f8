#!/usr/bin/env bash
# Checks what a build directory installs, in one of two ways:
#   check_install.sh tree BUILD_DIR          cmake --install into a scratch root
#   check_install.sh deb BUILD_DIR VERSION   cpack -G DEB into a scratch folder
# Both look for the same files under /usr; neither needs the network. With
# LINEFINDER_PYTHON=1 in the environment, also for the Python package
# (in the package python3-linefinder).
set -euo pipefail
mode=$1 build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

id=io.github.linefinder.linefinder
icon=linefinder
expected=(
  usr/bin/linefinder
  usr/bin/linefinder-cli
  usr/share/applications/$id.desktop
  usr/share/metainfo/$id.metainfo.xml
  usr/share/icons/hicolor/32x32/apps/$icon.png
  usr/share/icons/hicolor/scalable/apps/$icon.svg
  usr/share/man/man1/linefinder.1
  usr/share/man/man1/linefinder-cli.1
  usr/share/doc/linefinder/copyright
)
python_dir=usr/lib/python3/dist-packages/linefinder
python_expected=()
if [ "${LINEFINDER_PYTHON:-0}" = 1 ]; then
  python_expected=($python_dir/__init__.py $python_dir/_core.pyi $python_dir/_errors.py
    $python_dir/dask.py $python_dir/py.typed
    usr/share/doc/python3-linefinder/copyright)
fi

fail() {
  echo "check_install: $*" >&2
  exit 1
}

# The line KEY=... of the desktop entry, exactly as written.
desktop_line() { grep -E "^$1=" "$root/usr/share/applications/$id.desktop" || true; }

check_tree() {
  root=$scratch/root
  DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
  for f in "${expected[@]}" "${python_expected[@]}"; do
    [ -f "$root/$f" ] || fail "cmake --install did not install $f"
  done
  if ((${#python_expected[@]})); then
    compgen -G "$root/$python_dir/_core.cpython-*.so" >/dev/null || fail "cmake --install did not install the extension"
    # The folder is on the path of the prefix's Python, and the package
    # imports and runs from there.
    /usr/bin/python3 -c 'import sys; sys.exit("/usr/lib/python3/dist-packages" not in sys.path)' ||
      fail "/usr/bin/python3 does not import from /usr/lib/python3/dist-packages"
    (cd / && PYTHONPATH="$root/${python_dir%/linefinder}" /usr/bin/python3 -c '
import sys, numpy, linefinder
assert linefinder.__file__.startswith(sys.argv[1]), linefinder.__file__
assert linefinder.edges(numpy.zeros((2, 2), numpy.uint8)).shape == (4, 4, 3)' "$root") ||
      fail "the installed Python package does not import and run"
  fi
  [ -x "$root/usr/bin/linefinder-cli" ] || fail "usr/bin/linefinder-cli is not executable"
  check_copyright "$root/usr/share/doc/linefinder/copyright"
  # Read whole first: grep -q stops reading at its match, and the program ends
  # by SIGPIPE, as it should, when its reader goes away.
  help=$("$root/usr/bin/linefinder-cli" --help) || fail "the installed linefinder-cli --help failed"
  grep -q "linefinder-cli" <<<"$help" || fail "the installed linefinder-cli --help says nothing"

  desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate rejects $id.desktop"
  # The tree check also matches the metainfo's launchable to the desktop file.
  appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "appstreamcli rejects $id.metainfo.xml"
  appstreamcli validate-tree --no-net --pedantic "$root" || fail "appstreamcli rejects the installed tree"

  [ "$(desktop_line Exec)" = "Exec=linefinder %f" ] || fail "desktop Exec line: $(desktop_line Exec)"
  [ "$(desktop_line MimeType)" = "MimeType=image/bmp;image/png;image/jpeg;" ] || fail "desktop MimeType line: $(desktop_line MimeType)"
  [ "$(desktop_line Icon)" = "Icon=$icon" ] || fail "desktop Icon line: $(desktop_line Icon)"

  # A PNG starts with 8 signature bytes, then the IHDR chunk: length, "IHDR",
  # width and height as 4-byte big-endian numbers.
  local png=$root/usr/share/icons/hicolor/32x32/apps/$icon.png
  [ "$(od -An -c -j1 -N3 "$png" | tr -d ' ')" = PNG ] || fail "$icon.png is not a PNG"
  [ "$(od -An -c -j12 -N4 "$png" | tr -d ' ')" = IHDR ] || fail "$icon.png has no IHDR chunk first"
  [ "$(od -An -tu1 -j16 -N8 "$png" | xargs)" = "0 0 0 32 0 0 0 32" ] || fail "$icon.png is not 32 x 32"

  if ! command -v groff >/dev/null; then
    echo "check_install: groff is not installed, manual pages not checked"
    return
  fi
  for page in linefinder linefinder-cli; do
    warnings=$(groff -man -ww -z "$root/usr/share/man/man1/$page.1" 2>&1)
    [ -z "$warnings" ] || fail "groff warns on $page.1: $warnings"
  done
}

# Debian's machine-readable copyright file, with the whole licence text.
check_copyright() {
  local file=$1 source_dir
  source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  head -1 "$file" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "$file: no Format line"
  grep -qx "License: Expat" "$file" || fail "$file: no License: Expat"
  # The text as LICENSE has it, with the format's indent and " ." lines.
  diff <(sed -n '/^License:/,$p' "$file" | tail -n +2 | sed 's/^ //; s/^\.$//') "$source_dir/LICENSE" >/dev/null ||
    fail "$file: the licence text differs from LICENSE"
}

# The Debian package of each library the programs link directly, found from
# the binaries themselves rather than from the package.
linked_packages() {
  local bin lib path
  for bin in "$build/bin/linefinder" "$build/bin/linefinder-cli"; do
    for lib in $(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      # ldd names the dynamic loader by its path alone.
      path=$(ldd "$bin" | awk -v lib="$lib" '$1 == lib { print $3 } $1 ~ ("/" lib "$") { print $1 }')
      path=$(realpath "$path")
      # dpkg knows a file by the name its package ships, with or without
      # the merged /usr.
      { dpkg -S "$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null; } | sed -n '1s/:.*//p'
    done
  done | sort -u
}

check_deb() {
  local version=$3
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
  local deb=$scratch/linefinder_${version}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || fail "cpack wrote no $(basename "$deb")"

  [ "$(dpkg-deb -f "$deb" Package)" = linefinder ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
    fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"
  local depends
  depends=", $(dpkg-deb -f "$deb" Depends | sed 's/ *([^)]*)//g'),"
  local packages
  packages=$(linked_packages)
  for p in $packages libqt6widgets6 libpng16-16 qt6-qpa-plugins fonts-ipafont-gothic; do
    [[ $depends == *", $p,"* ]] || fail "Depends lacks $p: $depends"
  done

  local contents
  contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./||')
  for f in "${expected[@]}"; do
    grep -qx "$f" <<<"$contents" || fail "the package lacks $f"
  done
  ! grep -q "dist-packages" <<<"$contents" || fail "the package linefinder holds Python files"
  grep -q "BMP, PNG and JPEG" <<<"$(dpkg-deb -f "$deb" Description)" || fail "the description does not name JPEG"
  if ((${#python_expected[@]})); then
    check_python_deb "$version"
  fi
}

check_python_deb() {
  local deb=$scratch/python3-linefinder_${1}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || fail "cpack wrote no $(basename "$deb")"
  [ "$(dpkg-deb -f "$deb" Package)" = python3-linefinder ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
  local depends
  depends=", $(dpkg-deb -f "$deb" Depends),"
  for p in python3-numpy libpng16-16; do
    [[ $depends == *", $p"[,\ ]* ]] || fail "python3-linefinder's Depends lacks $p: $depends"
  done
  [[ $depends == *", python3 (<< 3."* ]] || fail "python3-linefinder's Depends has no Python version: $depends"
  local contents
  contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./||')
  for f in "${python_expected[@]}"; do
    grep -qx "$f" <<<"$contents" || fail "python3-linefinder lacks $f"
  done
  grep -qx "$python_dir/_core\.cpython-.*\.so" <<<"$contents" || fail "python3-linefinder lacks the extension"
  ! grep -q "usr/bin/" <<<"$contents" || fail "python3-linefinder holds programs"
}

case $mode in
  tree) check_tree ;;
  deb) check_deb "$@" ;;
  *) fail "unknown mode $mode" ;;
esac
