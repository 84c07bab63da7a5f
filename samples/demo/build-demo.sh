#!/usr/bin/env bash
# Packs the demo: the installed package and the content-host folder.
#   build-demo.sh BUILD_DIR OUT_DIR --update-url URL [--game-server HOST:PORT] [--files DIR] [--xor-key TEXT]
# Writes OUT_DIR/demo.apk and lays out OUT_DIR/host (whose lua_first.ab is newer than the installed one).
# With --xor-key the package is a masked one (qelt-pack package --xor-key).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: build-demo.sh BUILD_DIR OUT_DIR --update-url URL [--game-server HOST:PORT]}
out=${2:?usage: build-demo.sh BUILD_DIR OUT_DIR --update-url URL [--game-server HOST:PORT]}
shift 2
update_url="" game_server="" files=$here/host-files xor_key=()
while [ $# -gt 0 ]; do
  case "$1" in
    --update-url) update_url=$2; shift 2 ;;
    --game-server) game_server=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --xor-key) xor_key=(--xor-key "$2"); shift 2 ;;
    *) echo "build-demo.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$update_url" ] || { echo "build-demo.sh: --update-url is needed" >&2; exit 2; }
pack=$build/tools/qelt-pack/qelt-pack
[ -x "$pack" ] || { echo "build-demo.sh: no qelt-pack in $build" >&2; exit 1; }
font=${QELT_UI_FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}

stage=$out/stage
rm -rf "$stage"
mkdir -p "$stage/assets/Android/lib/ttffont" "$stage/assets/Android/firstui" "$stage/font" "$stage/lua"
cp -r "$here/package/." "$stage/assets/"
# Settings values are plain text, so "|" never occurs in an address or host:port.
sed -i "s|@UPDATE_URL@|$update_url|" "$stage/assets/ConstDefine.txt"
sed -i "s|@GAME_SERVER@|$game_server|" "$stage/assets/gameDefine.txt"

# The installed first scripts differ from the host's only in the copy's name, so their CRCs differ.
cp -r "$here/lua/." "$stage/lua/"
printf "return { name = 'installed' }\n" > "$stage/lua/First/FirstBuild.lua"
"$pack" bundle "$stage/assets/lua_first.ab" "$stage/lua" --lua --mask >/dev/null
printf '%s' "$("$pack" crc "$stage/assets/lua_first.ab")" > "$stage/assets/firstVersion.txt"
printf '%s' "1.0.0" > "$stage/assets/version.txt"

cp "$font" "$stage/font/gamefont.ttf"
"$pack" bundle "$stage/assets/Android/lib/ttffont/gamefont.ab" "$stage/font" >/dev/null
mkdir -p "$stage/assets/Android/anim"
"$pack" bundle "$stage/assets/Android/anim/demoanim.ab" "$here/anim" >/dev/null
mkdir -p "$stage/assets/Android/video" "$stage/video"
cp "$here/video/intro.mp4" "$stage/video/"
"$pack" bundle "$stage/assets/Android/video/demovideo.ab" "$stage/video" >/dev/null
mkdir -p "$stage/grass" "$stage/assets/Android/grass"
"$pack" grass-tile "$stage/grass/field.bytes" "$here/grass/field.txt" >/dev/null
"$pack" bundle "$stage/assets/Android/grass/demograss.ab" "$stage/grass" >/dev/null
bash "$here/ui/build-bundle.sh" "$stage/assets/Android/firstui/firstloadingview.ab" "$pack" >/dev/null

mkdir -p "$stage/sounds" "$stage/assets/Android/music"
python3 "$here/sounds/make-sounds.py" "$stage/sounds"
cp "$here/sounds/events.txt" "$stage/sounds/"
"$pack" bank "$stage/assets/Android/music/Demo.bank" "$stage/sounds" >/dev/null

"$pack" package "$out/demo.apk" "$stage/assets" --id com.qelt.demo --name "qelt demo" "${xor_key[@]}" >/dev/null
"$pack" layout "$out/host" --version 1.0.1 --first "$here/lua" --files "$files" --langs cn,en \
  --id Android_qelt_demo >/dev/null
echo "demo packed: $out/demo.apk (installed scripts $(cat "$stage/assets/firstVersion.txt")), host folder $out/host"
