#!/usr/bin/env bash
# The installed copy, seen from outside: installs a build into a fresh prefix, or builds the
# small app in app/ against that prefix one way and runs it.
#   install-test.sh install BUILD PREFIX
#   install-test.sh find-package shared|static PREFIX WORK CXX GENERATOR [FLAGS]
#   install-test.sh pkg-config shared|static PREFIX WORK CXX [FLAGS]
# FLAGS (sanitizer options) are given to the app's compile and link as they were to the build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "$*" >&2
  exit 1
}

# The app's output, line by line, and how it was linked.
check_app() {  # check_app FORM APP PREFIX
  local form=$1 app=$2 prefix=$3 out needed
  out=$("$app") || fail "the app failed: $out"
  for line in "user 7 Ann" "decoding error caught" "bridge chip found"; do
    grep -qxF "$line" <<<"$out" || fail "the app did not print '$line':"$'\n'"$out"
  done
  needed=$(readelf -d "$app" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  if [ "$form" = shared ]; then
    grep -q '^libKLYBLELibrary\.so\.' <<<"$needed" || fail "not linked to the shared libraries"
    grep -q '^libDajoBase\.so\.' <<<"$needed" || fail "not linked to the shared libraries"
    # The shared library found its resources where it was installed.
    grep -qxF "resources $(realpath "$prefix")/share/KLYBLELibrary/Resources" <<<"$out" ||
      fail "resources not found in the prefix:"$'\n'"$out"
  elif grep -qE '^lib(KLYBLELibrary|DajoBase|DajoKit|kly_platform_)' <<<"$needed"; then
    fail "linked to shared libraries of ours:"$'\n'"$needed"
  fi
}

mode=$1
shift
case "$mode" in
  install)
    build=$1 prefix=$2
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    # Every header an installed header includes is installed too.
    missing=$(cd "$prefix/include" && grep -rhoE '^#include "[^"]+"' . | sed 's/.*"\(.*\)"/\1/' |
      sort -u | while read -r header; do [ -f "$header" ] || echo "$header"; done)
    [ -z "$missing" ] || fail "installed headers include headers not installed: $missing"
    # kly runs from wherever the prefix is, finding the libraries beside it.
    version=$("$prefix/bin/kly" --version) || fail "the installed kly does not run"
    [[ $version == "kly "* ]] || fail "kly --version printed '$version'"
    # The systemd units start the kly installed beside them, and systemd finds nothing wrong.
    units=$(mktemp -d)
    trap 'rm -rf "$units"' EXIT
    for command in serve pty; do
      unit=$prefix/lib/systemd/system/kly-$command@.service
      grep -qxF "ExecStart=$prefix/bin/kly $command --config %E/kly/$command/%i.toml" "$unit" ||
        fail "kly-$command@.service does not start the installed kly"
      cp "$unit" "$units/kly-$command@check.service"
    done
    if command -v systemd-analyze >/dev/null; then
      out=$(systemd-analyze verify --man=no "$units"/*.service 2>&1) ||
        fail "systemd-analyze refuses the units: $out"
      [ -z "$out" ] || fail "systemd-analyze warns about the units: $out"
    elif [ "${CI:-}" = true ]; then
      fail "systemd-analyze is missing (package systemd)"
    else
      echo "the units are not checked: no systemd-analyze (package systemd)" >&2
    fi
    ;;
  find-package)
    form=$1 prefix=$2 work=$3/find-package-$1 cxx=$4 generator=$5 flags=${6:-}
    # The static form is asked for where both are installed, and given where it is all there is.
    static=OFF
    if [ "$form" = static ] && [ -n "$(find "$prefix" -name KLYSharedTargets.cmake)" ]; then
      static=ON
    fi
    rm -rf "$work"
    cmake -S "$here/app" -B "$work" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_PREFIX_PATH="$prefix" -DKLYBLE_USE_STATIC_LIBS=$static \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
    cmake --build "$work" >/dev/null
    check_app "$form" "$work/app" "$prefix"
    ;;
  pkg-config)
    form=$1 prefix=$2 work=$3/pkg-config-$1 cxx=$4 flags=${5:-}
    pc=$(find "$prefix" -name KLYBLELibrary.pc) || true
    [ -n "$pc" ] || fail "no KLYBLELibrary.pc under $prefix"
    libdir=$(dirname "$(dirname "$pc")")
    static=()
    [ "$form" = static ] && static=(--static)
    rm -rf "$work"
    mkdir -p "$work"
    # shellcheck disable=SC2046,SC2086
    "$cxx" -std=c++20 $flags "$here/app/app.cpp" -o "$work/app" \
      $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config "${static[@]}" --cflags --libs \
        KLYBLELibrary DajoBase)
    LD_LIBRARY_PATH="$libdir" check_app "$form" "$work/app" "$prefix"
    ;;
  *)
    fail "usage: install-test.sh install|find-package|pkg-config ..."
    ;;
esac
