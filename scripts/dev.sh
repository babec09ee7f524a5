#!/usr/bin/env bash
# One entry point for a fresh machine: installs what the build needs, builds, then runs a job.
#   scripts/dev.sh demo        build and run the main job (kly demo on the simulated bridge chip)
#   scripts/dev.sh app [ARGS]  build and start kly-app, the desktop app (the simulated chips
#                              unless given --backend bluez)
#   scripts/dev.sh test        build and run the test suite (g++, Release with assertions)
#   scripts/dev.sh test-asan   the same tests in a clang build with Address- and UB-Sanitizer
#   scripts/dev.sh test-tsan   the same tests in a clang build with ThreadSanitizer
#   scripts/dev.sh fuzz [S]    build the fuzz targets and run each for S seconds (default 60),
#                              as many at a time as there are cores
#   scripts/dev.sh fuzz --within S   the same, each target's time cut so that all end within S
#   scripts/dev.sh tidy        clang-tidy over every source (checks in .clang-tidy)
#   scripts/dev.sh bench       build and run the benchmarks
#   scripts/dev.sh soak [N] [SEED]   the fault soak of the BLE link: N transfers (default 10000)
#   scripts/dev.sh kills [N] [SEED]  savers of the file store killed N times (default 1000)
#   scripts/dev.sh reconnects [N] [SEED]  kly pty and kly serve reconnecting N times in all
#                              (default 2000), over the soak's eight link cases at once
#   scripts/dev.sh package     build for /usr and make the Debian packages (build-package/*.deb)
#   scripts/dev.sh setup       only install the packages
# The soaks and the kill test print their seed; pass it back to replay a run.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ clang clang-tidy libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libspdlog-dev libfmt-dev libcli11-dev
  libsecret-1-dev dbus gnome-keyring liburiparser-dev
  libsdbus-c++-dev libsystemd-dev systemd bluez
  libcairo2-dev libpango1.0-dev fonts-wqy-microhei
  python3-serial libtomlplusplus-dev
  libgtk-4-dev libwebkitgtk-6.0-dev libkrb5-dev xvfb xauth xdotool imagemagick
  help2man pkg-config dpkg-dev file doxygen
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

cores=$(nproc 2>/dev/null || echo 2)

build() {  # build DIR [cmake args...]: configure, then build everything
  configure "$@"
  cmake --build "$1" -j "$cores"
}

configure() {  # configure DIR [cmake args...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# The sanitizer builds: clang at -O0, without the benchmarks; the tests share precompiled headers
# and carry line tables only, which is all a sanitizer's report needs. They link the libraries
# static, so that each program is one instrumented whole.
sanitized=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DKLY_BUILD_BENCHMARKS=OFF
  -DKLY_PRECOMPILE_HEADERS=ON -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DBUILD_SHARED_LIBS=OFF)

fresh_seed() {
  echo $((RANDOM * 32768 + RANDOM))
}

# run_fuzzer TARGET SECONDS: fuzzes from a copy of the target's corpus in the repository; its
# result lands in build-fuzz/NAME.result.
run_fuzzer() {
  local target=$1 seconds=$2 name corpus log
  name=$(basename "$target")
  corpus=build-fuzz/corpus/$name
  log=build-fuzz/$name.log
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp -r fuzz/corpus/"${name#fuzz_}"/. "$corpus"/ 2>/dev/null || true
  # -close_fd_mask=3: what the code under test prints (the service-data text goes to the console)
  # stays out of the log; libFuzzer and the sanitizers still report there.
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -close_fd_mask=3 -artifact_prefix=build-fuzz/"$name"- "$corpus" >"$log" 2>&1; then
    local runs coverage
    runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
    coverage=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | grep -oE 'cov: [0-9]+')
    echo "$name: ${seconds}s, $runs runs, $coverage"
    echo ok >build-fuzz/"$name".result
  else
    tail -n 60 "$log" >&2
    echo "$name found a fault (build-fuzz/$name-*)" >&2
    echo fault >build-fuzz/"$name".result
  fi
}

# Two tests per core: most of them wait on child processes, buses and timers more than they
# compute (the g++ suite keeps two cores a quarter busy at one test per core).
run_tests() {  # run_tests DIR
  ctest --test-dir "$1" --output-on-failure -j "$((cores * 2))" --timeout 300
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
  app)
    build build -DCMAKE_BUILD_TYPE=Release
    shift || true
    ./build/apps/kly-app/kly-app "$@"
    ;;
  test)
    build build -DCMAKE_BUILD_TYPE=Release
    run_tests build
    ;;
  test-asan)
    build build-asan "${sanitized[@]}" -DKLY_SANITIZE=address,undefined
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp run_tests build-asan
    ;;
  test-tsan)
    build build-tsan "${sanitized[@]}" -DKLY_SANITIZE=thread
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp \
      run_tests build-tsan
    ;;
  fuzz)
    # Only what the fuzz targets link is built: no tools, tests or benchmarks.
    configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only" \
      -DKLY_SANITIZE=address,undefined,fuzzer-no-link -DKLY_BUILD_TESTS=OFF \
      -DKLY_BUILD_BENCHMARKS=OFF -DKLY_BUILD_FUZZERS=ON -DBUILD_SHARED_LIBS=OFF
    cmake --build build-fuzz -j "$cores" --target kly_fuzzers
    targets=(build-fuzz/fuzz/fuzz_*)
    if [ "${2:-}" = --within ]; then
      # Every round of `cores` targets gets an equal share of the time, at least half a minute.
      rounds=$(((${#targets[@]} + cores - 1) / cores))
      seconds=$((${3:?fuzz --within SECONDS} / rounds))
      [ "$seconds" -ge 30 ] || seconds=30
    else
      seconds=${2:-60}
    fi
    echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $cores at a time"
    rm -f build-fuzz/*.result
    for target in "${targets[@]}"; do
      while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do wait -n || true; done
      run_fuzzer "$target" "$seconds" &
    done
    wait
    if [ "$(grep -lx ok build-fuzz/*.result | wc -l)" -ne ${#targets[@]} ]; then
      exit 1
    fi
    ;;
  tidy)
    build build -DCMAKE_BUILD_TYPE=Release
    run-clang-tidy -p build -quiet -j "$cores" '/(platform|KLYBLELibrary|DajoBase|DajoKit|tools|apps|tests|bench)/' \
      >build/tidy.log 2>&1 || { grep -E -A3 '(warning|error):' build/tidy.log >&2; exit 1; }
    echo "clang-tidy: clean"
    ;;
  bench)
    build build -DCMAKE_BUILD_TYPE=Release
    for b in build/bench/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  soak)
    configure build -DCMAKE_BUILD_TYPE=Release
    cmake --build build -j "$cores" --target kly_soak_tests
    KLY_SOAK_TRANSFERS=${2:-10000} KLY_SOAK_SEED=${3:-$(fresh_seed)} \
      build/tests/KLYBLELibrary/soak/kly_soak_tests
    ;;
  kills)
    configure build -DCMAKE_BUILD_TYPE=Release
    cmake --build build -j "$cores" --target store_crash_tests
    KLY_KILLS=${2:-1000} KLY_KILLS_SEED=${3:-$(fresh_seed)} build/tests/platform/store/store_crash_tests
    ;;
  reconnects)
    configure build -DCMAKE_BUILD_TYPE=Release
    cmake --build build -j "$cores" --target kly_reconnect_soak_tests
    cases=8
    export KLY_RECONNECTS=$(((${2:-2000} + cases - 1) / cases)) KLY_RECONNECT_SEED=${3:-$(fresh_seed)}
    pids=()
    for ((i = 0; i < cases; i++)); do
      build/tests/tools/kly/serial/kly_reconnect_soak_tests --gtest_filter="*/$i" &
      pids+=($!)
    done
    failed=0
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    exit $failed
    ;;
  package)
    build build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DKLY_BUILD_TESTS=OFF -DKLY_BUILD_BENCHMARKS=OFF
    (cd build-package && cpack -G DEB)
    ;;
  *)
    echo "usage: scripts/dev.sh demo|app|test|test-asan|test-tsan|fuzz|tidy|bench|soak|kills|reconnects|package|setup" >&2
    exit 2
    ;;
esac
