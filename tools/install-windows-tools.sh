#!/usr/bin/env bash
# Installs what the Windows build and its tests need, from Debian, when it is
# missing: the mingw-w64 cross compilers (32- and 64-bit) and wine (wine64, and
# wine32 after adding the i386 architecture). Does nothing when all is there.
# Needs root (CI runs as root).
set -euo pipefail

packages=()
command -v i686-w64-mingw32-g++-posix >/dev/null || packages+=(g++-mingw-w64-i686)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || packages+=(g++-mingw-w64-x86-64)
[ -x /usr/lib/wine/wine64 ] || packages+=(wine64)
[ -x /usr/lib/wine/wine ] || packages+=(wine32:i386)
[ ${#packages[@]} -eq 0 ] && exit 0

echo "Installing ${packages[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# Without --no-install-recommends wine brings in sound, video and graphics
# libraries that a console engine never touches.
apt-get install -y -q --no-install-recommends "${packages[@]}"
