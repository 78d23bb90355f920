#!/usr/bin/env bash
# Checks a built package: its name and control fields, its dependencies (with every QML module the
# views reach), the files it must hold and
# nothing of the demo backend or the tests, its maintainer scripts (run against a scratch /run),
# lintian and the desktop metadata validators; then that its program ignores LUMORA_API_CA and
# LUMORA_API_BASE, next to a development build's program that honours them under the same fixture.
#
# usage: check_package.sh lumoravpn_<version>_<arch>.deb DEVELOPMENT_PROGRAM
# Runs as root: the program runs as nobody in network and mount namespaces of its own, where the
# production host name points at a loopback TLS listener.
set -euo pipefail
deb=$(realpath "$1")
dev_program=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
check() { # description command...
  local description=$1
  shift
  if "$@"; then ok "$description"; else fail "$description"; fi
}

# --- name and control fields ---------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
arch=$(dpkg --print-architecture)
version=$(field Version)
check "file name lumoravpn_${version}_${arch}.deb" [ "$(basename "$deb")" = "lumoravpn_${version}_${arch}.deb" ]
check "package name" [ "$(field Package)" = lumoravpn ]
check "architecture $arch" [ "$(field Architecture)" = "$arch" ]
# A relation's package names, alternatives included, one a line.
names() { tr ',|' '\n\n' <<<"$1" | sed -E 's/\(.*\)//; s/^ +//; s/ +$//' | grep -v '^$'; }
depends=$(names "$(field Depends)")
recommends=$(names "$(field Recommends)")
# Found by dpkg-shlibdeps (the libraries the program and the service link) and given by hand
# (what is loaded or run at run time).
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6qml6 libqt6quick6 libqt6dbus6 libqt6network6 \
  libqt6keychain1 libsqlite3-0 libssl3 \
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts \
  qml6-module-qtquick-window qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel \
  qml6-module-qtqml qml6-module-qtqml-workerscript \
  qt6-qpa-plugins fonts-inter fonts-material-design-icons-iconfont fonts-noto-color-emoji \
  wireguard-tools iproute2 nftables dbus polkitd; do
  grep -qx "$package" <<<"$depends" || fail "Depends lacks $package"
done
for package in wireguard-go v2ray gnome-keyring; do
  grep -qx "$package" <<<"$recommends" || fail "Recommends lacks $package"
done
ok "dependencies checked: $(field Depends)"
bash "$here/qml_imports.sh" "$deb" "$here/../../src" || failures=$((failures + 1))

# --- files ---------------------------------------------------------------------------------
root=$work/root
dpkg-deb -x "$deb" "$root"
for path in usr/bin/lumoravpn usr/lib/lumoravpn/lumoravpn usr/lib/lumoravpn/libLumoraApp.so \
  usr/lib/lumoravpn/libLumoraBase.so usr/lib/lumoravpn/libLumoraLinuxTunnel.so usr/lib/lumoravpn/lumora-tunneld \
  usr/lib/lumoravpn/data/lumora/assets/images/tray_icon.png \
  usr/lib/systemd/system/lumora-tunneld.service \
  usr/share/dbus-1/system.d/com.lumoravpn.Tunnel1.conf \
  usr/share/dbus-1/system-services/com.lumoravpn.Tunnel1.service \
  usr/share/polkit-1/actions/com.lumoravpn.tunnel.policy \
  usr/share/applications/lumoravpn.desktop usr/share/icons/hicolor/64x64/apps/lumoravpn.png \
  usr/share/icons/hicolor/scalable/apps/lumoravpn.svg usr/share/metainfo/com.lumoravpn.LumoraVPN.metainfo.xml \
  usr/share/doc/lumoravpn/copyright usr/share/doc/lumoravpn/changelog.gz usr/share/man/man1/lumoravpn.1.gz; do
  [ -e "$root/$path" ] || fail "missing /$path"
done
check "/usr/bin/lumoravpn leads to the program" [ "$(readlink -f "$root/usr/bin/lumoravpn")" = "$root/usr/lib/lumoravpn/lumoravpn" ]
exec_start=$(sed -n 's/^ExecStart=//p' "$root/usr/lib/systemd/system/lumora-tunneld.service")
check "the unit starts $exec_start, which the package holds" [ -x "$root$exec_start" ]
check "the desktop entry handles lumoravpn:// links" grep -qx 'MimeType=x-scheme-handler/lumoravpn;' "$root/usr/share/applications/lumoravpn.desktop"
check "desktop entry valid" desktop-file-validate "$root/usr/share/applications/lumoravpn.desktop"
check "AppStream metadata valid" appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/com.lumoravpn.LumoraVPN.metainfo.xml"

# Nothing of the demo backend, the tests or the benchmarks, by name or inside a file; no
# development override left in the program.
strays=$(cd "$root" && find . -iname '*devbackend*' -o -iname '*tst_*' -o -iname '*test*' -o -iname '*bench*' -o -iname '*fuzz*' -o -iname '*.pem')
check "no demo backend, test or benchmark files${strays:+: $strays}" [ -z "$strays" ]
leftovers=$(grep -rlaE 'lumora-devbackend|dev-ca\.pem|LUMORA_API_BASE|LUMORA_API_CA|LUMORA_SIMULATE_TUNNEL|simulate-tunnel' "$root" || true)
check "no development overrides or demo names in any file${leftovers:+: $leftovers}" [ -z "$leftovers" ]
# The control: the same search finds them in the development build's library.
check "the search finds the overrides in the development build" grep -qa LUMORA_API_CA "$(dirname "$dev_program")/../src/libLumoraApp.so"

# --- maintainer scripts ----------------------------------------------------------------------
control=$work/control
dpkg-deb -e "$deb" "$control"
for script in postinst prerm postrm; do
  check "$script is 0755 and parses" sh -c '[ "$(stat -c %a "$1")" = 755 ] && sh -n "$1"' - "$control/$script"
done
bash "$here/maintainer_scripts.sh" "$control" || failures=$((failures + 1))

# --- lintian -------------------------------------------------------------------------------
if lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1; then
  ok "lintian reports no error"
else
  fail "lintian reports errors"
fi
sed 's/^/  lintian: /' "$work/lintian.txt"

# --- the program ignores the development overrides -------------------------------------------
bash "$here/overrides_ignored.sh" "$root/usr/lib/lumoravpn/lumoravpn" "$dev_program" || failures=$((failures + 1))

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package checks passed"
