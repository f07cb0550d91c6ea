#!/usr/bin/env bash
# Measures Qt's QJsonDocument against nlohmann/json on the language server's messages (bench/json_choice.cpp).
# Needs nlohmann-json3-dev, which the build itself does not: apt-get install nlohmann-json3-dev.
set -euo pipefail
cd "$(dirname "$0")"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -O2 -fPIC json_choice.cpp -o "$out/json_choice" $(pkg-config --cflags --libs Qt6Core)
"$out/json_choice"
