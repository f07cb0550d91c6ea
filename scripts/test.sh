#!/usr/bin/env bash
# Sets up, builds (warnings are errors) and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh -DTB_WERROR=ON -DTB_TESTS=ON
cd build
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
