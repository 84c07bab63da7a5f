#!/usr/bin/env bash
# The demo from a built tree: run-demo.sh BUILD_DIR [--xor-key TEXT]
# Packs the demo, serves its content folder on loopback, starts the demo game server and runs
# qelt-client twice: the first run creates the out folder and downloads, the second finds it current.
# The first run also writes a handful of its frames as PNG files (the loading screen, then the game)
# into demo-run/frames; their names are listed at the end.
# With --xor-key the installed package is a masked one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run-demo.sh BUILD_DIR [--xor-key TEXT]}" && pwd)
shift
pack_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --xor-key) pack_options+=(--xor-key "${2:?--xor-key needs a key text}"); shift 2 ;;
    *) echo "run-demo.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
out=$build/demo-run
client=$build/bin/qelt-client
pack=$build/tools/qelt-pack/qelt-pack
game=$build/tools/demo-server/qelt-demo-server
seconds=${QELT_DEMO_SECONDS:-8}
frames=$out/frames
# The client runs at 30 frames a second; every Nth makes about five pictures.
capture_every=$(( seconds * 30 / 30 ))
[ "$capture_every" -ge 1 ] || capture_every=1
for exe in "$client" "$pack" "$game"; do
  [ -x "$exe" ] || { echo "run-demo.sh: $exe is not built" >&2; exit 1; }
done

rm -rf "$out"
mkdir -p "$out/host"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

"$pack" serve "$out/host" --port-file "$out/host.port" > "$out/host.log" 2>&1 &
pids+=($!)
"$game" --port 0 > "$out/game.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$out/host.port" ] && grep -q "listening on" "$out/game.log" && break
  sleep 0.1
done
host_port=$(cat "$out/host.port" 2>/dev/null || true)
game_port=$(sed -n 's/.*listening on [^:]*:\([0-9]*\).*/\1/p' "$out/game.log")
[ -n "$host_port" ] && [ -n "$game_port" ] || { echo "run-demo.sh: the servers did not start" >&2; cat "$out"/*.log >&2; exit 1; }
echo "content host http://127.0.0.1:$host_port/, game server 127.0.0.1:$game_port"

bash "$here/build-demo.sh" "$build" "$out" --update-url "http://127.0.0.1:$host_port/" \
  --game-server "127.0.0.1:$game_port" "${pack_options[@]}"

run_client() {
  local run=$1
  shift
  echo "== qelt-client run $run"
  local code=0
  "$client" --package "$out/demo.apk" --data "$out/data" --seconds "$seconds" --lang en "$@" || code=$?
  [ "$code" -eq 0 ] || { echo "run-demo.sh: run $run ended with $code" >&2; exit "$code"; }
}
run_client 1 --capture "$frames" --capture-every "$capture_every"
run_client 2

# The launcher brought lua_first.ab to the host's version; the scripts brought every listed file.
host_first=$("$pack" crc "$out/host/1.0.1/en/lua_first.ab")
got_first=$("$pack" crc "$out/data/out/lua_first.ab" 2>/dev/null || echo missing)
[ "$got_first" = "$host_first" ] || { echo "run-demo.sh: out/lua_first.ab is $got_first, the host has $host_first" >&2; exit 1; }
echo "out folder: lua_first.ab $got_first as the host publishes"
list=$out/host/1.0.1/en/files.txt
if [ -d "$out/data/out/Android" ]; then
  while IFS=, read -r name crc _; do
    got=$("$pack" crc "$out/data/out/Android/$name" 2>/dev/null || echo missing)
    [ "$got" = "$crc" ] || { echo "run-demo.sh: $name is $got, the host lists $crc" >&2; exit 1; }
  done < "$list"
  echo "out folder: all $(wc -l < "$list") resource files current"
else
  echo "run-demo.sh: the scripts brought no resource files into out/Android" >&2
  exit 1
fi
shopt -s nullglob
pictures=("$frames"/*.png)
[ "${#pictures[@]}" -gt 0 ] || { echo "run-demo.sh: the first run wrote no frames into $frames" >&2; exit 1; }
echo "frames of the first run:"
for picture in "${pictures[@]}"; do echo "  $picture"; done
echo "demo done"
