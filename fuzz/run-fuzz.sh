#!/bin/sh
# Builds the libFuzzer targets with clang and runs each one briefly.
#   fuzz/run-fuzz.sh [BUILD_DIR] [SECONDS_PER_TARGET]
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-fuzz}
SECONDS_PER_TARGET=${2:-20}

cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DQELT_SANITIZE=address -DQELT_FUZZ=ON >/dev/null
ninja -C "$BUILD" fuzz_all qelt-pack

# Seeds for the binary readers: a small bundle and a small package made by qelt-pack itself.
work="$BUILD/fuzz-seeds-work"
rm -rf "$work" && mkdir -p "$work/lua/First" "$work/assets" "$BUILD/fuzz-seeds/bundle_reader" "$BUILD/fuzz-seeds/package_reader"
printf 'print("first")\n' >"$work/lua/First/FirstLua.lua"
printf 'id=Android_qelt_cn\n' >"$work/assets/gameDefine.txt"
"$BUILD/tools/qelt-pack/qelt-pack" bundle "$BUILD/fuzz-seeds/bundle_reader/lua.ab" "$work/lua" --lua >/dev/null
"$BUILD/tools/qelt-pack/qelt-pack" package "$BUILD/fuzz-seeds/package_reader/game.apk" "$work/assets" --id seed --name Seed >/dev/null

status=0
for target in "$BUILD"/fuzz/fuzz_*; do
  name=$(basename "$target")
  corpus="$BUILD/fuzz-corpus/$name"
  mkdir -p "$corpus"
  set -- "$corpus"
  for seeds in "$ROOT/fuzz/seeds/${name#fuzz_}" "$BUILD/fuzz-seeds/${name#fuzz_}"; do
    if [ -d "$seeds" ]; then set -- "$@" "$seeds"; fi
  done
  echo "== $name (${SECONDS_PER_TARGET}s)"
  if ! "$target" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -print_final_stats=1 \
       -artifact_prefix="$BUILD/fuzz-corpus/$name-" "$@" 2>"$BUILD/fuzz-corpus/$name.log"; then
    echo "   FAILED: see $BUILD/fuzz-corpus/$name.log"
    status=1
  else
    grep -E "stat::number_of_executed_units|cov:" "$BUILD/fuzz-corpus/$name.log" | tail -2 | sed 's/^/   /'
  fi
done
exit $status
