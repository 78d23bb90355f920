#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Idempotent and quick
# when everything is already present.
set -euo pipefail

packages=(
  # toolchain (llvm: the symbolizer the fuzzer's reports need, by its plain name)
  build-essential cmake ninja-build ccache pkg-config clang lld libclang-rt-14-dev llvm time
  # Qt 6 and friends
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-httpserver-dev qt6-websockets-dev
  qt6-qpa-plugins libqt6svg6
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-dialogs qml6-module-qttest qml6-module-qtqml qml6-module-qt-labs-folderlistmodel
  qcoro-qt6-dev qtkeychain-qt6-dev nlohmann-json3-dev libsqlite3-dev libssl-dev
  # runtime pieces used by tests and the demo
  openssl ca-certificates curl polkitd wireguard-tools wireguard-go nftables v2ray iproute2 xvfb xauth dbus dbus-x11 gnome-keyring
  # the hostile-LAN tests: its DHCP server and client, the attacker's capture and ARP requests; the
  # VLESS service test captures the client's link to see what leaves it
  busybox tcpdump iputils-arping
  libgl1-mesa-dri fonts-inter fonts-material-design-icons-iconfont fonts-noto-color-emoji desktop-file-utils
  # the AmneziaWG lab: its server's side (ChaCha20-Poly1305), the underlay capture, the benchmark's load
  python3-cryptography tcpdump iperf3
  # the accessibility-tree test reads the program over AT-SPI, as screen readers do
  at-spi2-core python3-gi gir1.2-atspi-2.0
  # a tray host on Xvfb for the tray test and the idle benchmark
  trayer
  # the Debian package: its build, its checks and the throwaway root it is installed in
  dpkg-dev fakeroot lintian appstream debootstrap
)

# Already done in this run (CI bootstraps once, before the builds that run beside each other).
[ -z "${LUMORA_BOOTSTRAPPED:-}" ] || exit 0

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "bootstrap: these Debian packages are missing and installing them needs root:" >&2
      echo "  ${missing[*]}" >&2
      echo "Run this script as root, or install sudo and give this user the right to use it." >&2
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
