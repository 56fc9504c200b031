#!/usr/bin/env bash
# Sets up what is missing, builds Quorvex and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_TESTS=OFF
cmake --build build/release --target quorvex
exec ./build/release/src/quorvex "$@"
