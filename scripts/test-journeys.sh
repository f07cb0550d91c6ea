#!/usr/bin/env bash
# Journeys through the real windows of build/app/tarnbrook, driven by X input under Xvfb and openbox, then a
# bounded monkey (fixed seeds) on the sanitizer build in build-asan/. Run after scripts/test.sh and
# scripts/test-sanitize.sh, which build both. Screenshots and output of failures land in build/journeys and
# build/monkey.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
status=0
# The program under test saves what it has open; the journeys and the monkey work on copies of the corpus, and
# this makes sure that the corpus itself is left as it was.
corpus=../shared/corpus
[ -d "$corpus" ] || corpus=../../shared/corpus
corpus_sum() { [ -d "$corpus" ] && (cd "$corpus" && find . -print0 | sort -z | xargs -0 ls -ld --time-style=+ | sha256sum; find . -type f -print0 | sort -z | xargs -0 sha256sum) | sha256sum; }
before=$(corpus_sum || true)
/usr/bin/python3 tests/journeys/journeys.py --app build/app/tarnbrook --cli build/cli/tarnbrook-cli "$@" || status=1
# What a screen reader sees (every control named, links followed through AT-SPI) and the window's size on small,
# large and scaled screens.
/usr/bin/python3 tests/journeys/access.py --app build/app/tarnbrook || status=1
/usr/bin/python3 tests/journeys/monkey.py --app build-asan/app/tarnbrook --cli build-asan/cli/tarnbrook-cli \
  --seeds "${TB_MONKEY_SEEDS:-1-3}" --events "${TB_MONKEY_EVENTS:-800}" || status=1
if [ "$(corpus_sum || true)" != "$before" ]; then
  echo "journeys: the corpus in $corpus was changed" >&2
  status=1
fi
exit $status
