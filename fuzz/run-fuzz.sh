#!/bin/sh
# Builds the libFuzzer targets with clang and runs each one for a while.
#   fuzz/run-fuzz.sh [--build-only] [--parallel N] [BUILD_DIR] [SECONDS_PER_TARGET] [TARGET...]
# TARGET names leave out the "fuzz_" prefix (bundle_reader); without any, every target runs.
# --parallel runs N targets at a time, one process each (default 1). FUZZ_JOBS sets the build's jobs;
# FUZZ_CMAKE_ARGS adds configuration options (run.sh passes -DQELT_WERROR=ON).
# Each target's log and crash inputs go to BUILD_DIR/fuzz-corpus/; the summary gives execs/s.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_ONLY=0
PARALLEL=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) BUILD_ONLY=1; shift ;;
    --parallel) PARALLEL=$2; shift 2 ;;
    *) break ;;
  esac
done
BUILD=${1:-$ROOT/build-fuzz}
SECONDS_PER_TARGET=${2:-20}
[ $# -gt 2 ] && shift 2 || set --

# shellcheck disable=SC2086 # FUZZ_CMAKE_ARGS holds separate options
cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DQELT_SANITIZE=address -DQELT_FUZZ=ON ${FUZZ_CMAKE_ARGS:-} >/dev/null
ninja -C "$BUILD" ${FUZZ_JOBS:+-j "$FUZZ_JOBS"} fuzz_all qelt-pack
[ "$BUILD_ONLY" -eq 1 ] && exit 0

# Seeds for the binary readers: a small bundle and a small package made by qelt-pack itself.
work="$BUILD/fuzz-seeds-work"
rm -rf "$work" && mkdir -p "$work/lua/First" "$work/assets" "$BUILD/fuzz-seeds/bundle_reader" "$BUILD/fuzz-seeds/package_reader"
printf 'print("first")\n' >"$work/lua/First/FirstLua.lua"
printf 'id=Android_qelt_cn\n' >"$work/assets/gameDefine.txt"
"$BUILD/tools/qelt-pack/qelt-pack" bundle "$BUILD/fuzz-seeds/bundle_reader/lua.ab" "$work/lua" --lua >/dev/null
"$BUILD/tools/qelt-pack/qelt-pack" package "$BUILD/fuzz-seeds/package_reader/game.apk" "$work/assets" --id seed --name Seed >/dev/null

if [ $# -eq 0 ]; then
  for target in "$BUILD"/fuzz/fuzz_*; do set -- "$@" "$(basename "$target" | sed 's/^fuzz_//')"; done
fi

# Runs one target; its exit status is the fuzzer's.
run_target() {
  name=fuzz_$1
  corpus="$BUILD/fuzz-corpus/$name"
  mkdir -p "$corpus"
  seeds=""
  for dir in "$ROOT/fuzz/seeds/$1" "$BUILD/fuzz-seeds/$1"; do
    if [ -d "$dir" ]; then seeds="$seeds $dir"; fi
  done
  # shellcheck disable=SC2086 # the seed folders are separate arguments
  "$BUILD/fuzz/$name" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$BUILD/fuzz-corpus/$name-" "$corpus" $seeds >/dev/null 2>"$BUILD/fuzz-corpus/$name.log"
}

report() {
  log="$BUILD/fuzz-corpus/fuzz_$1.log"
  if [ "$2" -ne 0 ]; then
    echo "== fuzz_$1: FAILED (exit $2), see $log"
    grep -m1 -E "ERROR: |SUMMARY: " "$log" | sed 's/^/   /' || true
    return
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  cov=$(grep -oE "cov: [0-9]+ ft: [0-9]+ corp: [0-9]+" "$log" | tail -1)
  echo "== fuzz_$1: ${SECONDS_PER_TARGET}s, $runs runs, $rate execs/s, $cov"
}

status=0
while [ $# -gt 0 ]; do
  batch=""
  pids=""
  while [ $# -gt 0 ] && [ "$(echo $batch | wc -w)" -lt "$PARALLEL" ]; do
    if [ ! -x "$BUILD/fuzz/fuzz_$1" ]; then
      echo "== fuzz_$1: no such target" >&2
      status=1
      shift
      continue
    fi
    run_target "$1" &
    batch="$batch $1"
    pids="$pids $!"
    shift
  done
  i=1
  for pid in $pids; do
    name=$(echo $batch | cut -d' ' -f$i)
    if wait "$pid"; then rc=0; else rc=$?; fi
    report "$name" "$rc"
    [ "$rc" -eq 0 ] || status=1
    i=$((i + 1))
  done
done
exit $status
