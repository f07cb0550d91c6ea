#!/usr/bin/env bash
# Sets up, builds and starts Tarnbrook; arguments go to the program (a Guide file and a node name).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
exec ./build/app/tarnbrook "$@"
