#!/usr/bin/env bash
# Configures and builds the project in build/ (Release, warnings as errors).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELKOR_WERROR=ON >/dev/null
cmake --build build
