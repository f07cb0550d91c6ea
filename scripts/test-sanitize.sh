#!/usr/bin/env bash
# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of its own (build-asan).
# The benchmarks are left out of this build; they measure speed, which a sanitizer build does not have.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-asan "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTB_SANITIZE=ON \
  -DTB_WERROR=ON -DTB_TESTS=ON -DTB_BENCH=OFF
cmake --build build-asan --parallel "$(nproc)"
# The programs the tests start (the CLI, the viewer) take the same setting as the tests themselves
# (tests/sanitizer_defaults.cpp): the runtime's watch over dynamic TLS blocks breaks LeakSanitizer now and then.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" --timeout 600
