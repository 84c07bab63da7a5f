#!/usr/bin/env bash
# One entry point for set-up, build, demo, tests and benchmarks.
#   ./run.sh demo      install what is missing, build, run the demo
#   ./run.sh test      install what is missing, build, run the whole test suite
#   ./run.sh asan      the test suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   ./run.sh tsan      the thread-heavy tests under ThreadSanitizer
#   ./run.sh bench     build and run the benchmarks (Release)
#   ./run.sh build     install and build only
#   ./run.sh fuzz-build  the libFuzzer targets with clang, in build-fuzz (fuzz/run-fuzz.sh runs them)
#   ./run.sh format-check  every C++ file as .clang-format lays it out (clang-format -i fixes one)
# test, asan, tsan and fuzz-build (what CI runs) treat compiler warnings as errors.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  while read -r pkg; do
    pkg=${pkg%%#*}; pkg=$(echo "$pkg" | xargs)
    [ -z "$pkg" ] && continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done < "$ROOT/packages.txt"
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

configure_and_build() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$ROOT/$dir" -j "$JOBS"
}

run_ctest() {
  local dir=$1; shift
  ctest --test-dir "$ROOT/$dir" --output-on-failure -j "$JOBS" --timeout 300 "$@"
}

cmd=${1:-test}
shift || true
case "$cmd" in
  build)
    install_packages
    configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ;;
  demo)
    install_packages
    configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    exec bash "$ROOT/samples/demo/run-demo.sh" "$ROOT/build" "$@"
    ;;
  test)
    install_packages
    configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELT_WERROR=ON
    run_ctest build "$@"
    ;;
  asan)
    install_packages
    configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DQELT_SANITIZE=address -DQELT_WERROR=ON
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allow_user_segv_handler=1
    export LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    log="$ROOT/build-asan/ctest-asan.log"
    if ! run_ctest build-asan "$@" 2>&1 | tee "$log"; then
      # LeakSanitizer's stop-the-world tracer can itself crash at a process's exit ("Tracer caught
      # signal"), a known fault of the sanitizer runtime rather than a leak report or a test failure.
      # Only then are the failed tests run once more; any other failure fails the run.
      grep -q "Tracer caught signal" "$log" || exit 1
      echo "asan: LeakSanitizer's tracer crashed at an exit; running the failed tests once more"
      run_ctest build-asan --rerun-failed "$@"
    fi
    ;;
  tsan)
    install_packages
    configure_and_build build-tsan -DCMAKE_BUILD_TYPE=Debug -DQELT_SANITIZE=thread -DQELT_WERROR=ON
    TSAN_OPTIONS="halt_on_error=1 suppressions=$ROOT/tests/tsan.supp" run_ctest build-tsan -L threads "$@"
    ;;
  bench)
    install_packages
    configure_and_build build-release -DCMAKE_BUILD_TYPE=Release
    for b in "$ROOT"/build-release/bench/bench_*; do
      [ -x "$b" ] || continue
      echo "== $(basename "$b")"
      "$b" "$@"
    done
    ;;
  fuzz-build)
    install_packages
    FUZZ_JOBS=$JOBS FUZZ_CMAKE_ARGS=-DQELT_WERROR=ON sh "$ROOT/fuzz/run-fuzz.sh" --build-only "$ROOT/build-fuzz"
    ;;
  format-check)
    install_packages
    git ls-files -z '*.cpp' '*.h' '*.hpp' | xargs -0 clang-format --dry-run --Werror
    echo "format-check: every C++ file is formatted"
    ;;
  *)
    echo "usage: ./run.sh demo|test|asan|tsan|bench|build|fuzz-build|format-check" >&2
    exit 2
    ;;
esac
