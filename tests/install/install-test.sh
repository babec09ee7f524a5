#!/usr/bin/env bash
# The installed copy, seen from outside: installs a build into a fresh prefix, or builds the
# small app in app/ against that prefix one way and runs it.
#   install-test.sh install BUILD PREFIX
#   install-test.sh find-package shared|static PREFIX WORK CXX GENERATOR [FLAGS]
#   install-test.sh pkg-config shared|static PREFIX WORK CXX [FLAGS]
#   install-test.sh examples-find-package shared|static PREFIX WORK CXX GENERATOR [FLAGS]
#   install-test.sh examples-pkg-config shared|static PREFIX WORK CXX [FLAGS]
#   install-test.sh readme README PREFIX WORK CXX [FLAGS]
#   install-test.sh headers-compile PREFIX CXX
#   install-test.sh headers-include PREFIX
# FLAGS (sanitizer options) are given to the app's compile and link as they were to the build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "$here/../../examples" && pwd)

fail() {
  echo "$*" >&2
  exit 1
}

# The app's output, line by line, and how it was linked.
check_app() {  # check_app FORM APP PREFIX
  local form=$1 app=$2 prefix=$3 out
  out=$("$app") || fail "the app failed: $out"
  for line in "user 7 Ann" "decoding error caught" "bridge chip found"; do
    grep -qxF "$line" <<<"$out" || fail "the app did not print '$line':"$'\n'"$out"
  done
  check_linking "$form" "$app" KLYBLELibrary DajoBase
  # The shared library found its resources where it was installed.
  if [ "$form" = shared ]; then
    grep -qxF "resources $(realpath "$prefix")/share/KLYBLELibrary/Resources" <<<"$out" ||
      fail "resources not found in the prefix:"$'\n'"$out"
  fi
}

check_linking() {  # check_linking FORM PROGRAM LIBRARY...: shared to those of ours, or static
  local form=$1 program=$2 needed library
  shift 2
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  if [ "$form" = shared ]; then
    for library in "$@"; do
      grep -q "^lib$library\.so\." <<<"$needed" ||
        fail "$(basename "$program") is not linked to the shared lib$library"
    done
  elif grep -qE '^lib(KLYBLELibrary|DajoBase|DajoKit|kly_platform_)' <<<"$needed"; then
    fail "$(basename "$program") is linked to shared libraries of ours:"$'\n'"$needed"
  fi
}

# Fails unless what a program printed on standard output is exactly the lines expected.
expect_lines() {  # expect_lines NAME OUTPUT LINE...
  local name=$1 out=$2 expected
  shift 2
  expected=$(printf '%s\n' "$@")
  [ "$out" = "$expected" ] || fail "$name printed"$'\n'"$out"$'\n'"instead of"$'\n'"$expected"
}

# Waits until FILE holds LINE, at most about ten seconds.
await_line() {  # await_line FILE LINE
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    grep -qxF "$2" "$1" && return 0
    sleep 0.1
  done
  fail "devices_window did not print '$2':"$'\n'"$(cat "$1")"
}

# The window example on a private X server, driven as a user would: pull the list down, tap a
# chip, choose Quit in its menu.
check_window_example() {  # check_window_example DIR WORK
  local dir=$1 work=$2
  [ -x "$dir/devices_window" ] || return 0
  # Under the sanitizers GTK is not ours to judge: ThreadSanitizer cannot follow GLib's threads,
  # and the leak checker cannot name a module GTK unloads, which keeps a block it allocated.
  if [ -n "${flags:-}" ]; then
    echo "devices_window not run in a sanitizer build ($flags)"
    return 0
  fi
  if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
    [ "${CI:-}" != true ] || fail "xvfb-run and xdotool are needed (packages xvfb, xdotool)"
    echo "devices_window not run: no xvfb-run or xdotool"
    return 0
  fi
  xvfb-run -a -s "-screen 0 400x700x24" bash -c '
    set -u
    app=$1 out=$2
    "$app" >"$out" 2>"$out.stderr" &
    pid=$!
    source "$3"
    id=$(timeout 20 xdotool search --sync --onlyvisible --name "KLY devices" | head -n 1)
    [ -n "$id" ] || fail "devices_window showed no window"
    await_line "$out" "found: BX726-A"
    await_line "$out" "found: BX726-B"
    xdotool mousemove --window "$id" 180 150 mousedown 1 mousemove --window "$id" 180 220 \
      mousemove --window "$id" 180 330 mouseup 1
    await_line "$out" "refreshed: 2 bridge chips"
    xdotool mousemove --window "$id" 100 86 click 1
    await_line "$out" "menu opened for BX726-A"
    xdotool mousemove --window "$id" 187 183 click 1
    timeout 10 tail --pid="$pid" -f /dev/null || fail "devices_window did not end after Quit"
    wait "$pid" || fail "devices_window failed: $(cat "$out.stderr")"
  ' _ "$dir/devices_window" "$work/window.out" "$work/window-helpers.sh"
  expect_lines devices_window "$(sort "$work/window.out")" "found: BX726-A" "found: BX726-B" \
    "menu opened for BX726-A" "menu: 退出 Quit" "refreshed: 2 bridge chips"
}

# Every example in DIR, run on the simulated chip, with what it prints checked.
check_examples() {  # check_examples FORM DIR WORK
  local form=$1 dir=$2 work=$3 out id
  check_linking "$form" "$dir/scan_and_connect" KLYBLELibrary
  check_linking "$form" "$dir/user_store" DajoBase

  out=$("$dir/scan_and_connect" 2>"$work/console") || fail "scan_and_connect failed: $out"
  expect_lines scan_and_connect "$(sed '1s/ at -[0-9]* dBm$//' <<<"$out")" "found BX726-1" \
    "connected to BX726-1" "service FFF0: FFF1 FFF2 FFF3" \
    "write limits: 512 bytes with response, 244 without" "link ended: 已断开连接 (1001)"
  # The manager's console line goes to standard error, not into the app's output.
  grep -qxF "特征通道写长度:512 244" "$work/console" ||
    fail "the manager's write limits are not on standard error: $(cat "$work/console")"

  out=$("$dir/serial_port" 2>/dev/null) || fail "serial_port failed: $out"
  expect_lines serial_port "$out" "manager's modem lines confirmed: 8700050001010103" \
    "serial port: 9600 baud, 8 data bits, 1 stop bit, parity 2" \
    "modem lines: flow 0, DTR 1, RTS 0" "status: changed 1, CTS 1, DSR 1, RI 1, DCD 1"

  head -c 5000 /dev/urandom >"$work/file.bin"
  out=$("$dir/send_file" "$work/file.bin" 2>/dev/null) || fail "send_file failed: $out"
  expect_lines send_file "$out" "progress: 2048 / 5000 bytes handed to the link" \
    "progress: 4096 / 5000 bytes handed to the link" \
    "progress: 4880 / 5000 bytes handed to the link" \
    "progress: 5000 / 5000 bytes handed to the link" "all acknowledged up to 5000 bytes" \
    "5000 bytes came back on FFF1"

  # Two launches: the first signs in and stores, the second restores the same user and id.
  rm -rf "$work/store"
  out=$("$dir/user_store" "$work/store") || fail "user_store failed: $out"
  id=$(sed -n 's/^device id \([0-9A-F]\{32\}\)$/\1/p' <<<"$out")
  expect_lines "user_store's first launch" "$out" "signed in and stored user 42 Wang" \
    "logged in: yes" "device id ${id:-(32 hexadecimal digits)}"
  out=$("$dir/user_store" "$work/store") || fail "user_store failed: $out"
  expect_lines "user_store's second launch" "$out" "restored user 42 Wang" "logged in: yes" \
    "device id $id"
  [ "$(stat -c %a "$work/store" "$work/store/dajo_current_user")" = $'700\n600' ] ||
    fail "the store's folder and item are not private: $(ls -la "$work/store")"

  declare -f fail await_line >"$work/window-helpers.sh"
  check_window_example "$dir" "$work"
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
    # The API reference, with the headers' comments as its text.
    reference=$prefix/share/doc/klyble-dev/api
    [ -f "$reference/index.html" ] || fail "no API reference in $reference"
    grep -q "takes no such writes is refused at once" "$reference/classkly_1_1KLYBLEManager.html" ||
      fail "the API reference lacks the text of KLYBLEManager.h's comments"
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
  examples-find-package)
    form=$1 prefix=$2 work=$3/examples-find-package-$1 cxx=$4 generator=$5 flags=${6:-}
    static=OFF
    if [ "$form" = static ] && [ -n "$(find "$prefix" -name KLYSharedTargets.cmake)" ]; then
      static=ON
    fi
    rm -rf "$work"
    cmake -S "$examples" -B "$work/build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_PREFIX_PATH="$prefix" -DKLYBLE_USE_STATIC_LIBS=$static \
      -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror $flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
    cmake --build "$work/build" >/dev/null
    check_examples "$form" "$work/build" "$work"
    ;;
  examples-pkg-config)
    form=$1 prefix=$2 work=$3/examples-pkg-config-$1 cxx=$4 flags=${5:-}
    libdir=$(dirname "$(dirname "$(find "$prefix" -name KLYBLELibrary.pc)")")
    static=()
    [ "$form" = static ] && static=(--static)
    rm -rf "$work"
    mkdir -p "$work"
    for source in "$examples"/*.cpp; do
      package=KLYBLELibrary
      ! grep -q '"DajoBase/' "$source" || package=DajoBase
      if grep -q '"platform/ui/host/' "$source"; then
        [ -f "$libdir/pkgconfig/KLYWindowHost.pc" ] || continue
        package="KLYWindowHost DajoBase KLYBLELibrary"
      fi
      # shellcheck disable=SC2046,SC2086
      "$cxx" -std=c++20 -Wall -Wextra -Werror $flags "$source" -o "$work/$(basename "$source" .cpp)" \
        $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config "${static[@]}" --cflags --libs $package)
    done
    LD_LIBRARY_PATH="$libdir" check_examples "$form" "$work" "$work"
    ;;
  readme)
    # The README's C++ blocks: a whole program is built, and run as ./app when a text block
    # right after it shows the command and what it prints; a piece shown so must be in an
    # example word for word, and that example is run.
    readme=$1 prefix=$2 work=$3/readme cxx=$4 flags=${5:-}
    libdir=$(dirname "$(dirname "$(find "$prefix" -name KLYBLELibrary.pc)")")
    rm -rf "$work"
    mkdir -p "$work"
    awk -v dir="$work" '
      /^```cpp$/ { n++; block = dir "/block" n ".cpp"; kind = "cpp"; last = ""; next }
      /^```text$/ && last == "cpp" { block = dir "/block" n ".txt"; kind = "text"; next }
      /^```/ { last = (kind == "cpp") ? "cpp" : ""; kind = ""; next }
      kind != "" { print > block; next }
      NF { last = "" }' "$readme"
    built=""
    for block in "$work"/block*.cpp; do
      [ -e "$block" ] || fail "no C++ blocks in $readme"
      shown=${block%.cpp}.txt
      if grep -q '^int main' "$block"; then
        source=$block name=app
      elif [ ! -f "$shown" ]; then
        continue
      else
        source=""
        for example in "$examples"/*.cpp; do
          [[ "$(cat "$example")" == *"$(cat "$block")"* ]] && source=$example
        done
        [ -n "$source" ] || fail "a C++ piece of the README is in no example:"$'\n'"$(cat "$block")"
        name=$(basename "$source" .cpp)
      fi
      if [[ " $built " != *" $name "* ]]; then
        # shellcheck disable=SC2046,SC2086
        "$cxx" -std=c++20 -Wall -Wextra -Werror $flags -x c++ "$source" -o "$work/$name" \
          $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs KLYBLELibrary DajoBase) ||
          fail "the README's $name does not build"
        built+=" $name"
      fi
      [ -f "$shown" ] || continue
      [ "$(head -n 1 "$shown")" = "\$ ./$name" ] ||
        fail "the README shows '$(head -n 1 "$shown")' after the code of $name"
      out=$(cd "$work" && LD_LIBRARY_PATH="$libdir" "./$name" 2>/dev/null) ||
        fail "the README's $name failed: $out"
      expected=$(tail -n +2 "$shown")
      [ "$out" = "$expected" ] ||
        fail "the README's $name printed"$'\n'"$out"$'\n'"where the README shows"$'\n'"$expected"
    done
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
    fail "usage: install-test.sh install|find-package|pkg-config|examples-find-package|examples-pkg-config|readme|headers-compile|headers-include ..."
    ;;
esac
