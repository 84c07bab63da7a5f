#!/usr/bin/env bash
# Runs the demo from a built tree: run-demo.sh BUILD_DIR
set -euo pipefail
BUILD=${1:?build folder}
exec "$BUILD/samples/demo/qelt-scene-demo"
