#!/bin/sh
# Builds the loading-screen bundle "firstui/firstloadingview.ab": the "FirstLoadingView" template
# and the font its texts use.
#   build-bundle.sh OUT.ab [QELT_PACK]
# QELT_PACK defaults to $QELT_PACK, then to qelt-pack in the build folder next to the sources.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${1:?usage: build-bundle.sh OUT.ab [QELT_PACK]}
pack=${2:-${QELT_PACK:-$root/build/tools/qelt-pack/qelt-pack}}
font=${QELT_UI_FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}

[ -x "$pack" ] || { echo "build-bundle.sh: no qelt-pack at $pack" >&2; exit 1; }
[ -f "$font" ] || { echo "build-bundle.sh: no font at $font (Debian package fonts-dejavu-core)" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$here/firstloadingview/FirstLoadingView.prefab" "$stage/"
cp "$font" "$stage/DejaVuSans.ttf"
mkdir -p "$(dirname "$out")"
"$pack" bundle "$out" "$stage"
