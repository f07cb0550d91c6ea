#!/usr/bin/env bash
# Peak memory of tarnbrook-cli info, check and render against the size of the Guide's text, on a synthetic text
# Guide of about $MB MB (default 40: nodes of text with links, and BLOBs of noise). The aim is at most 3 times
# the text. Also a file of NUL bytes, which holds no nodes, and a text Guide above the size limit (refused before
# it is read).
# Usage: bench/peak_memory.sh [path/to/tarnbrook-cli]   (default: build/cli/tarnbrook-cli)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/cli/tarnbrook-cli}
mb=${MB:-40}
[ -x "$cli" ] || { echo "no tarnbrook-cli at $cli (build it first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/big.gde" "$mb" <<'PY'
import base64, random, sys
path, mb = sys.argv[1], int(sys.argv[2])
rnd = random.Random(28)
words = "the of Next Spectrum memory bank layer sprite palette tile copper register port value byte screen".split()
with open(path, "w", newline="") as f:
    f.write("@TITLE Peak memory\r\n@AUTHOR bench\r\n")
    size, n = 0, 0
    while size < mb * 1024 * 1024 * 0.6:
        lines = ["@NODE N%d" % n, "@NEXT N%d" % (n + 1), "@{h1}Node %d" % n]
        lines += [" ".join(rnd.choice(words) for _ in range(12)) + ' @{"link" LINK N%d}' % rnd.randrange(n + 1)
                  for _ in range(40)]
        text = "\r\n".join(lines) + "\r\n"
        f.write(text)
        size += len(text)
        n += 1
    f.write("\r\n")
    b = 0
    while size < mb * 1024 * 1024:
        data = base64.b64encode(bytes(rnd.randrange(256) for _ in range(48 * 1024))).decode()
        text = "@DATA pic%d\r\n%s\r\n" % (b, data)
        f.write(text)
        size += len(text)
        b += 1
PY
head -c $((mb * 1024 * 1024)) /dev/zero > "$work/zeros.gde"
truncate -s 300M "$work/huge.gde"

measure() {
  local file=$1; shift
  local bytes kb
  bytes=$(stat -c %s "$file")
  /usr/bin/time -o "$work/time" -f '%M' "$cli" "$@" "$file" >/dev/null 2>&1 || true
  kb=$(tail -1 "$work/time")
  printf '%-8s %-10s %8.1f MB text  %8.1f MB peak  %5.2fx\n' "$1" "$(basename "$file")" \
    "$(echo "$bytes / 1048576" | bc -l)" "$(echo "$kb / 1024" | bc -l)" "$(echo "$kb * 1024 / $bytes" | bc -l)"
}
for cmd in info check render; do
  measure "$work/big.gde" "$cmd"
done
measure "$work/zeros.gde" info
measure "$work/huge.gde" info
