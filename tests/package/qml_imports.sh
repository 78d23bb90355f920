#!/usr/bin/env bash
# Every QML module the program's views import, and every module those modules' own QML files
# import (a non-native file dialog is QML of its own), resolves on this machine and comes with a
# package that a fresh install of the program brings along: one of its Depends or what they depend on.
#
# usage: qml_imports.sh lumoravpn_<version>_<arch>.deb QML_SOURCE_DIR
set -euo pipefail
deb=$(realpath "$1")
sources=$(realpath "$2")
scanner=/usr/lib/qt6/libexec/qmlimportscanner
qml_dir=$(/usr/lib/qt6/bin/qtpaths6 --query QT_INSTALL_QML 2>/dev/null || echo /usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/qt6/qml)

# Modules that are not folders of the QML directory, each for its reason.
declare -A elsewhere=(
  [Lumora]="the program's own module, built into its library"
  [QtQml.Models]="registered by the Qt QML models library itself"
  [QtQuick.Controls.Windows]="a style of another platform"
  [QtQuick.Controls.macOS]="a style of another platform"
  [QtQuick.Controls.iOS]="a style of another platform"
  [QtQuick.Shapes]="only the Basic style's SelectionRectangle, which no view uses"
)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# name<TAB>path (path empty when unresolved) for every module import under the given folders.
scan() {
  local args=()
  for root in "$@"; do args+=(-rootPath "$root"); done
  "$scanner" "${args[@]}" -importPath "$qml_dir" 2>/dev/null | python3 -c '
import json, sys
for entry in json.load(sys.stdin):
    if entry.get("type") == "module":
        print(entry["name"] + "\t" + entry.get("path", ""))'
}
# Scanned to a fixed point: each resolved module's folder is scanned in turn.
declare -A seen=()
roots=("$sources")
modules=()
while ((${#roots[@]})); do
  next=()
  while IFS=$'\t' read -r name path; do
    [ -n "${seen[$name]:-}" ] && continue
    seen[$name]=${path:-none}
    modules+=("$name")
    [ -n "$path" ] && next+=("$path")
  done < <(scan "${roots[@]}")
  roots=("${next[@]+"${next[@]}"}")
done
[ ${#modules[@]} -gt 0 ] || fail "the scanner found no imports under $sources"

# A relation field's package names, alternatives included, one a line.
names() { tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/:.*//; s/^ +//; s/ +$//' | { grep -v '^$' || true; }; }
# The installed packages a fresh install brings: Depends and, recursively, theirs.
declare -A brought=()
queue=$(dpkg-deb -f "$deb" Depends | names)
while [ -n "$queue" ]; do
  more=""
  for package in $queue; do
    [ -n "${brought[$package]:-}" ] && continue
    brought[$package]=1
    more+=" $({ dpkg-query -W -f='${Depends},${Pre-Depends}' "$package" 2>/dev/null || true; } | names | tr '\n' ' ')"
  done
  queue=$more
done

for name in "${modules[@]}"; do
  path=${seen[$name]}
  if [ "$path" = none ]; then
    [ -n "${elsewhere[$name]:-}" ] || fail "QML module $name is imported but not installed"
    continue
  fi
  owner=$(dpkg -S "$path/qmldir" 2>/dev/null | head -1 | cut -d: -f1)
  if [ -z "$owner" ]; then
    fail "QML module $name ($path) belongs to no package"
  elif [ -z "${brought[$owner]:-}" ]; then
    fail "QML module $name comes with $owner, which installing the package does not bring"
  fi
done

if ((failures)); then
  exit 1
fi
echo "ok: all ${#modules[@]} QML modules the views reach resolve and come with the package's dependencies"
