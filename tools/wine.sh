#!/usr/bin/env bash
# Runs the Windows build's programs here, under wine.
#   tools/wine.sh start [win32|win64|PROGRAM.exe]  make the prefix when missing,
#                           start a persistent wineserver and warm it up
#   tools/wine.sh run PROGRAM.exe [ARGS...]
#   tools/wine.sh stop [win32|win64|PROGRAM.exe]   end that wineserver and the
#                           prefix's processes
# WINEPREFIX chooses the prefix (default /tmp/corvane-wine-<uid>-<arch>). A
# 32-bit program needs a win32 prefix, a 64-bit one a win64 prefix.
#
# Why the warm-up: the first wine process starts the server and a few system
# processes, which inherit its standard streams and hold them for seconds, or
# for ever with a persistent server. Started here with every stream on
# /dev/null, they never hold a test's pipe, and later programs start in
# milliseconds instead of seconds.
set -euo pipefail

export WINEDEBUG=-all
# No prompts for the Mono and Gecko add-ons: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="

loader_for_arch() {
  case "$1" in
    win32) echo /usr/lib/wine/wine ;;
    win64) echo /usr/lib/wine/wine64 ;;
    *) echo "tools/wine.sh: unknown architecture '$1' (win32 or win64)" >&2; exit 2 ;;
  esac
}

# win32 or win64 from the machine field of the program's PE header.
arch_of() {
  local pe machine
  pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  machine=$(od -An -tx2 -j$((pe + 4)) -N2 "$1" | tr -d ' ')
  case "$machine" in
    8664) echo win64 ;;
    *) echo win32 ;;
  esac
}

# An architecture given by name or by a program built for it.
arch_arg() {
  case "${1:-win32}" in
    win32|win64) echo "${1:-win32}" ;;
    *) arch_of "$1" ;;
  esac
}

use_prefix() {
  export WINEPREFIX="${WINEPREFIX:-/tmp/corvane-wine-$(id -u)-$1}"
}

command="${1:-}"
case "$command" in
  start)
    arch=$(arch_arg "${2:-}")
    loader=$(loader_for_arch "$arch")
    use_prefix "$arch"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$(dirname "$WINEPREFIX")"
      WINEARCH="$arch" "$loader" wineboot -i </dev/null >/dev/null 2>&1
      # Let the server that wineboot started go, so that the next one is ours.
      /usr/lib/wine/wineserver -w </dev/null >/dev/null 2>&1 || true
    fi
    /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 || true
    "$loader" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
    ;;
  run)
    program="${2:?tools/wine.sh run PROGRAM.exe [ARGS...]}"
    arch=$(arch_of "$program")
    use_prefix "$arch"
    shift 1
    exec "$(loader_for_arch "$arch")" "$@"
    ;;
  stop)
    use_prefix "$(arch_arg "${2:-}")"
    /usr/lib/wine/wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    sed -n '2,9p' "$0" >&2
    exit 2
    ;;
esac
