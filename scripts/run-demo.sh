#!/usr/bin/env bash
# Installs what is missing, builds, and pushes a generated test signal through every effect.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
./build/tools/zelkor-effects-demo "$@"
