#!/usr/bin/env bash
# Compares zlib and libdeflate at the same levels on the corpus Guides and a generated Guide of about 20 MB:
# compressed bytes and seconds to pack and to unpack. Usage: bench/deflate_choice.sh [more files...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -O2 -std=c++20 -o "$work/deflate_choice" "$root/bench/deflate_choice.cpp" -lz -ldeflate
python3 - "$work/big.gde" <<'PY'
import random, sys
rnd = random.Random(24)
words = "the of Next Spectrum memory bank layer sprite palette tile copper register port value byte screen".split()
with open(sys.argv[1], "w", newline="") as f:
    for n in range(12000):
        f.write("@NODE N%d\r\n@NEXT N%d\r\n" % (n, n + 1))
        for _ in range(22):
            f.write(" ".join(rnd.choice(words) for _ in range(11)) + ' @{"link" LINK N%d}\r\n' % rnd.randrange(n + 1))
PY
corpus=$root/../shared/corpus
[ -d "$corpus" ] || corpus=/work/shared/corpus
"$work/deflate_choice" $(find "$corpus" -iname '*.gde' -o -iname '*.guide' | sort) "$work/big.gde" "$@"
