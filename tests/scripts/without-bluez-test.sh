#!/usr/bin/env bash
# Configures the tree with the BlueZ backend switched off and checks that nothing looked for
# sdbus-c++, so that such a build needs none installed.
#   without-bluez-test.sh SOURCE GENERATOR CXX
set -euo pipefail
source=$1 generator=$2 cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cmake -S "$source" -B "$work" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
  -DKLY_WITH_BLUEZ=OFF >"$work/configure.log" 2>&1; then
  echo "configuring without BlueZ failed:" >&2
  tail -n 20 "$work/configure.log" >&2
  exit 1
fi
if grep -q '^sdbus-c++_DIR' "$work/CMakeCache.txt"; then
  echo "a build without BlueZ looked for sdbus-c++ (a find_package outside if(KLY_WITH_BLUEZ))" >&2
  exit 1
fi
