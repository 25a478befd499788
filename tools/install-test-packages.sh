#!/usr/bin/env bash
# What the Linux tests need beyond g++, CMake and GoogleTest: corvane-strong's
# tablebase prober (its tests are left out without it) and python3 for the
# SPSA driver's test. Installs only what is missing; both test lanes run it.
set -euo pipefail
missing=""
dpkg -s libfathom-dev >/dev/null 2>&1 || missing="$missing libfathom-dev"
command -v python3 >/dev/null 2>&1 || missing="$missing python3"
if [ -n "$missing" ]; then
  echo "Installing$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends $missing
fi
