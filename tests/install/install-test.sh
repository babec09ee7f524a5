#!/usr/bin/env bash
# The installed copy, seen from outside: installs a build into a fresh prefix, or builds the
# small app in app/ against that prefix one way and runs it.
#   install-test.sh install BUILD PREFIX
#   install-test.sh find-package shared|static PREFIX WORK CXX GENERATOR [FLAGS]
#   install-test.sh pkg-config shared|static PREFIX WORK CXX [FLAGS]
#   install-test.sh headers-compile PREFIX CXX
#   install-test.sh headers-include PREFIX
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

# The standard headers that declare what an installed header names, so that it does not lean on
# another header to bring them in: header, then the names.
standard_headers="
mutex mutex|lock_guard|unique_lock|scoped_lock|once_flag|call_once
condition_variable condition_variable|condition_variable_any
atomic atomic|atomic_flag
thread thread|this_thread|jthread
functional function
memory shared_ptr|unique_ptr|weak_ptr|make_shared|make_unique|enable_shared_from_this
optional optional|nullopt|nullopt_t
string string|to_string
string_view string_view
vector vector
map map|multimap
unordered_map unordered_map
set set
deque deque
array array
span span|dynamic_extent
variant variant|monostate|get_if|holds_alternative
chrono chrono
filesystem filesystem
cstdint u?int(8|16|32|64)_t|u?intptr_t|u?int_least32_t
cstddef size_t|ptrdiff_t|byte
"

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
  headers-compile)
    # Each header alone, and twice, in a file of its own: it brings everything it needs.
    prefix=$1 cxx=$2
    libdir=$(dirname "$(dirname "$(find "$prefix" -name KLYBLELibrary.pc)")")
    # shellcheck disable=SC2207
    cflags=($(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags KLYBLELibrary DajoBase))
    export cxx
    export cflags_text="${cflags[*]}"
    failed=$(cd "$prefix/include" && find . -name '*.h' | sed 's|^\./||' | sort |
      xargs -P 4 -I {} bash -c 'printf "#include \"%s\"\n#include \"%s\"\n" {} {} |
        $cxx -std=c++20 -fsyntax-only -Wall -Wextra -Werror $cflags_text -x c++ - 2>&1 >/dev/null |
        head -n 5 | sed "s|^|{}: |"')
    [ -z "$failed" ] || fail "headers that do not compile on their own:"$'\n'"$failed"
    ;;
  headers-include)
    prefix=$1
    failed=""
    while IFS= read -r header; do
      code=$(sed 's|//.*||' "$prefix/include/$header")
      while read -r include names; do
        [ -n "$include" ] || continue
        if grep -qE "std::($names)\b([^_:a-z]|$)" <<<"$code" &&
          ! grep -qE "^#include <$include>" "$prefix/include/$header"; then
          failed+="$header names std::$(grep -oE "std::($names)\b" <<<"$code" | head -n 1 |
            cut -c6-) without including <$include>"$'\n'
        fi
      done <<<"$standard_headers"
    done < <(cd "$prefix/include" && find . -name '*.h' | sed 's|^\./||' | sort)
    [ -z "$failed" ] || fail "headers that lean on others for the standard library:"$'\n'"$failed"
    ;;
  *)
    fail "usage: install-test.sh install|find-package|pkg-config|headers-compile|headers-include ..."
    ;;
esac
