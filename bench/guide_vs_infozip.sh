#!/usr/bin/env bash
# Times tarnbrook-cli against Info-ZIP on a synthetic Guide of about 20 MB (thousands of nodes, some BLOBs):
#   check            read throughput                       (target: more than 100 MB/s)
#   unpack           vs unzip -p -P on the same archive    (target: within 1.2x)
#   convert to .gdz  vs zip -P on the same text            (target: within 1.5x)
# Usage: bench/guide_vs_infozip.sh [path/to/tarnbrook-cli]   (default: build/cli/tarnbrook-cli)
# The key (8 hex digits) is GuideKey from build/CMakeCache.txt, or $GUIDE_KEY. Each figure is the best of $RUNS runs (default 5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/cli/tarnbrook-cli}
runs=${RUNS:-5}
[ -x "$cli" ] || { echo "no tarnbrook-cli at $cli (build it first)" >&2; exit 1; }
for tool in zip unzip python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
key=${GUIDE_KEY:-$(sed -n 's/^GuideKey:STRING=//p' "$root/build/CMakeCache.txt" 2>/dev/null || true)}
key=${key:-A8B8B5F2}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The Guide: 5000 nodes of 40 lines with links and navigation, then 40 BLOBs of 56 KiB (half noise, half patterns).
python3 - <<'PY'
import base64, random
rnd = random.Random(20261212)
words = ("the of Next Spectrum memory bank layer sprite palette tile copper register port value byte screen "
         "border colour attribute pixel row column loader tape file guide node link page index contents").split()
out = ["@TITLE Synthetic benchmark Guide", "@AUTHOR bench", "@VERSION 1.0", "@DATE 2026-12-12", "@INDEX INDEX", "@-" * 40]
nodes = 5000
for i in range(nodes):
    out.append(f"@NODE PAGE_{i}")
    out.append(f"@NEXT PAGE_{(i + 1) % nodes}")
    out.append(f"@PREV PAGE_{(i - 1) % nodes}")
    out.append("@TOC INDEX")
    out.append(f"@{{h1}}Page {i}")
    for j in range(38):
        line = " ".join(rnd.choice(words) for _ in range(12))
        if j % 9 == 4:
            line += f' @{{"see {j}" LINK PAGE_{rnd.randrange(nodes)}}}'
        if j % 13 == 7:
            line = "@{b}" + line + "@{ub}"
        out.append(line[:80])
    if i % 125 == 0:
        out.append(f'@IMAGE "DATA:pic{i // 125}"')
out.append("@NODE INDEX")
out += [f'@{{"Page {i}" LINK PAGE_{i}}}' for i in range(0, nodes, 50)]
for b in range(40):
    half = 28 * 1024
    data = bytes(rnd.getrandbits(8) for _ in range(half)) + bytes((k * 7 + b) % 251 for k in range(half))
    out.append("")
    out.append(f"@DATA pic{b}")
    enc = base64.b64encode(data).decode()
    out += [enc[k:k + 80] for k in range(0, len(enc), 80)]
open("bench.gde", "wb").write(("\r\n".join(out) + "\r\n").encode("ascii"))
PY
password=$(python3 -c 'import sys, zlib; n, k = sys.argv[1].upper().encode(), int(sys.argv[2], 16); print("%08X" % (zlib.crc32(n) ^ 0xFFFFFFFF ^ k))' "Bench.gdz" "$key")

# best_of CMD...: "WALL CPU", the shortest wall time and the shortest user+system time of $runs runs, in seconds.
# On a busy machine the CPU figures are the steadier comparison.
best_of() {
  local wall="" cpu="" line r r_ u s
  for ((r = 0; r < runs; r++)); do
    line=$({ TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1 || echo "failed: $*" >&2; } 2>&1)
    case $line in failed:*) echo "$line" >&2; exit 1 ;; esac
    read -r r_ u s <<<"$line"
    wall=$(awk -v a="$wall" -v b="$r_" 'BEGIN { print (a == "" || b < a) ? b : a }')
    cpu=$(awk -v a="$cpu" -v b="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  echo "$wall $cpu"
}

"$cli" convert bench.gde Bench.gdz >/dev/null
"$cli" unpack Bench.gdz Bench          # the text the writer produced, named as the entry of Bench.gdz
cmp -s <(unzip -p -P "$password" Bench.gdz) Bench || { echo "unzip disagrees with unpack" >&2; exit 1; }
size=$(stat -c %s bench.gde)
mb=$(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1e6 }')

read -r w_check c_check <<<"$(best_of "$cli" check bench.gde)"
read -r w_unpack c_unpack <<<"$(best_of "$cli" unpack Bench.gdz)"
read -r w_unzip c_unzip <<<"$(best_of unzip -p -P "$password" Bench.gdz)"
read -r w_convert c_convert <<<"$(best_of "$cli" convert bench.gde Bench2.gdz)"
read -r w_zip c_zip <<<"$(best_of sh -c "rm -f z.zip && zip -q -P $password z.zip Bench")"

printf 'Guide: %s MB (%d bytes), best of %d runs; seconds as wall / CPU (user+system)\n' "$mb" "$size" "$runs"
awk -v size="$size" -v w="$w_check" -v c="$c_check" 'BEGIN {
  printf "check               %6.3f / %6.3f s   %6.1f / %6.1f MB/s   (target > 100 MB/s)\n", w, c, size / 1e6 / w, size / 1e6 / c }'
awk -v w="$w_unpack" -v c="$c_unpack" -v W="$w_unzip" -v C="$c_unzip" 'BEGIN {
  printf "unpack              %6.3f / %6.3f s   unzip -p -P %6.3f / %6.3f s   ratio %.2f / %.2f   (target <= 1.2)\n", w, c, W, C, w / W, c / C }'
awk -v w="$w_convert" -v c="$c_convert" -v W="$w_zip" -v C="$c_zip" 'BEGIN {
  printf "convert .gde->.gdz  %6.3f / %6.3f s   zip -P      %6.3f / %6.3f s   ratio %.2f / %.2f   (target <= 1.5)\n", w, c, W, C, w / W, c / C }'
