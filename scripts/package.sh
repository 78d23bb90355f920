#!/usr/bin/env bash
# Installs what is needed and builds the Debian package lumoravpn_<version>_<arch>.deb in
# build-package/ (or the folder given): the program without its development overrides, the tunnel
# service and their system files; no demo backend, tests or benchmarks. Prints the package's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-package"}
bash "$root/scripts/bootstrap.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_PACKAGE_BUILD=ON >/dev/null
ninja -C "$build" >&2
rm -f "$build"/lumoravpn_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/lumoravpn_*.deb
