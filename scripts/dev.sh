#!/usr/bin/env bash
# One entry point for a fresh machine: installs what the build needs, builds, then runs a job.
#   scripts/dev.sh demo        build and run the main job (kly demo on the simulated bridge chip)
#   scripts/dev.sh test        build and run the test suite (g++, Release with assertions)
#   scripts/dev.sh test-asan   the same tests in a clang build with Address- and UB-Sanitizer
#   scripts/dev.sh test-tsan   the same tests in a clang build with ThreadSanitizer
#   scripts/dev.sh fuzz [S]    build the fuzz targets and run each for S seconds (default 60)
#   scripts/dev.sh tidy        clang-tidy over every source (checks in .clang-tidy)
#   scripts/dev.sh bench       build and run the benchmarks
#   scripts/dev.sh package     build for /usr and make the Debian packages (build-package/*.deb)
#   scripts/dev.sh setup       only install the packages
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ clang clang-tidy libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libspdlog-dev libfmt-dev libcli11-dev
  libsecret-1-dev dbus gnome-keyring liburiparser-dev
  libsdbus-c++-dev libsystemd-dev bluez
  libcairo2-dev libpango1.0-dev fonts-wqy-microhei
  help2man pkg-config dpkg-dev file
)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

build() {  # build DIR [cmake args...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_tests() {  # run_tests DIR
  ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 300
}

job=${1:-test}
install_packages
case "$job" in
  setup) ;;
  demo)
    build build -DCMAKE_BUILD_TYPE=Release
    shift || true
    ./build/tools/kly/kly demo "$@"
    ;;
  test)
    build build -DCMAKE_BUILD_TYPE=Release
    run_tests build
    ;;
  test-asan)
    # The sanitizer and fuzz builds link the libraries static: the program is then one
    # instrumented whole, as it was before the libraries were shared.
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DKLY_SANITIZE=address,undefined -DKLY_BUILD_BENCHMARKS=OFF -DBUILD_SHARED_LIBS=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp run_tests build-asan
    ;;
  test-tsan)
    build build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DKLY_SANITIZE=thread -DKLY_BUILD_BENCHMARKS=OFF -DBUILD_SHARED_LIBS=OFF
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp \
      run_tests build-tsan
    ;;
  fuzz)
    build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DKLY_SANITIZE=address,undefined,fuzzer-no-link \
      -DKLY_BUILD_TESTS=OFF -DKLY_BUILD_BENCHMARKS=OFF -DKLY_BUILD_FUZZERS=ON -DBUILD_SHARED_LIBS=OFF
    seconds=${2:-60}
    for target in build-fuzz/fuzz/fuzz_*; do
      name=$(basename "$target")
      corpus=build-fuzz/corpus/$name
      mkdir -p "$corpus"
      cp -r fuzz/corpus/"${name#fuzz_}"/. "$corpus"/ 2>/dev/null || true
      echo "fuzzing $name for ${seconds}s"
      log=build-fuzz/$name.log
      if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix=build-fuzz/ "$corpus" >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "$name found a fault" >&2
        exit 1
      fi
      grep -E '^stat::number_of_executed_units' "$log" || true
    done
    ;;
  tidy)
    build build -DCMAKE_BUILD_TYPE=Release
    run-clang-tidy -p build -quiet -j "$jobs" '/(platform|KLYBLELibrary|DajoBase|DajoKit|tools|tests|bench)/' \
      >build/tidy.log 2>&1 || { grep -E -A3 '(warning|error):' build/tidy.log >&2; exit 1; }
    echo "clang-tidy: clean"
    ;;
  bench)
    build build -DCMAKE_BUILD_TYPE=Release
    for b in build/bench/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  package)
    build build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DKLY_BUILD_TESTS=OFF -DKLY_BUILD_BENCHMARKS=OFF
    (cd build-package && cpack -G DEB)
    ;;
  *)
    echo "usage: scripts/dev.sh demo|test|test-asan|test-tsan|fuzz|tidy|bench|package|setup" >&2
    exit 2
    ;;
esac
