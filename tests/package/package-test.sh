#!/usr/bin/env bash
# Makes the Debian packages of a build, checks what they hold and declare, unpacks both into a
# throw-away root and runs kly from there.
#   package-test.sh BUILD WORK VERSION
set -euo pipefail
build=$1 work=$2 version=$3

fail() {
  echo "$*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed:"$'\n'"$(tail -n 20 "$work/cpack.log")"
runtime=$work/debs/klyble_${version}_$(dpkg --print-architecture).deb
development=$work/debs/klyble-dev_${version}_$(dpkg --print-architecture).deb
[ -f "$runtime" ] && [ -f "$development" ] || fail "packages missing: $(ls "$work/debs")"

# Dependencies: Debian's libraries found by dpkg-shlibdeps, the font; the runtime package and
# the headers' packages for the development package.
depends=$(dpkg-deb -f "$runtime" Depends)
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for package in libc6 libstdc++6 libpango-1.0-0 libtomlplusplus3 fonts-wqy-microhei; do
  grep -qxF "$package" <<<"$names" || fail "klyble does not depend on $package: $depends"
done
depends=$(dpkg-deb -f "$development" Depends)
for package in "klyble (= $version)" nlohmann-json3-dev libspdlog-dev; do
  grep -qF "$package" <<<"$depends" || fail "klyble-dev does not depend on $package: $depends"
done

# Contents: shared libraries and kly in one, what a build against them needs in the other,
# nothing that exists only for tests in either.
files=$(dpkg-deb -c "$runtime" | awk '{ print $6 }')
for file in usr/bin/kly usr/share/man/man1/kly.1.gz usr/share/bash-completion/completions/kly \
  usr/share/KLYBLELibrary/Resources/deleteButton.png usr/lib/systemd/system/kly-serve@.service \
  usr/lib/systemd/system/kly-pty@.service usr/bin/kly-app \
  usr/share/applications/kly-app.desktop usr/share/kly-app/help.html \
  usr/share/kly-app/images/default_hud_success.png; do
  grep -qx "./$file" <<<"$files" || fail "klyble lacks $file"
done
grep -qE '/libKLYBLELibrary\.so\.[0-9.]+$' <<<"$files" || fail "klyble lacks the shared library"
! grep -qE '\.h$|\.a$|\.so$|\.pc$|cmake' <<<"$files" || fail "klyble holds development files"
files=$(dpkg-deb -c "$development" | awk '{ print $6 }')
for pattern in '/include/KLYBLELibrary/KLYBLEManager\.h$' '/libDajoBase\.a$' '/libDajoBase\.so$' \
  '/pkgconfig/KLYBLELibrary\.pc$' '/cmake/DajoBase/DajoBaseConfig\.cmake$' \
  '/share/doc/klyble-dev/api/classkly_1_1KLYBLEManager\.html$'; do
  grep -qE "$pattern" <<<"$files" || fail "klyble-dev lacks $pattern"
done
! grep -qE '\.so\.[0-9]' <<<"$files" || fail "klyble-dev holds runtime libraries"
for test_only in fake_bluez dajo-gallery dajo-make-images; do
  ! dpkg-deb -c "$runtime" "$development" 2>/dev/null | grep -q "$test_only" ||
    fail "a package holds $test_only"
done

root=$work/root
dpkg -x "$runtime" "$root"
dpkg -x "$development" "$root"
libdir=$(dirname "$(find "$root" -name 'libKLYBLELibrary.so.*' | head -n 1)")
export LD_LIBRARY_PATH=$libdir
grep -qxF 'ExecStart=/usr/bin/kly serve --config %E/kly/serve/%i.toml' \
  "$root/usr/lib/systemd/system/kly-serve@.service" || fail "kly-serve@.service does not start /usr/bin/kly"
out=$("$root/usr/bin/kly" --version)
[ "$out" = "kly $version" ] || fail "kly --version printed '$out'"
out=$("$root/usr/bin/kly" demo --size 4096 2>&1) || fail "kly demo failed:"$'\n'"$out"
grep -q 'came back identical' <<<"$out" || fail "kly demo did not verify its data:"$'\n'"$out"
out=$("$root/usr/bin/kly-app" --help 2>&1) || fail "kly-app --help failed:"$'\n'"$out"
grep -q -- '--backend' <<<"$out" || fail "kly-app --help printed:"$'\n'"$out"
