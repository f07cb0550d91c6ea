#!/usr/bin/env python3
"""Times tarnbrook-cli and the viewer side by side with general tools on generated inputs and prints the ratios.

Each row runs the program (A) and its peer (B) in turn, A B A B ..., after one warm-up pair, and quotes the median of
the ratios pair by pair, so a comparison holds while a shared machine's speed drifts. CPU is user + system time of the
finished process (os.wait4), memory its peak resident set.

Rows (the aims in brackets):
  check      tarnbrook-cli check FILE          / grep -c WORD FILE              (<= 2x)
  search     tarnbrook-cli search FILE W1 W2   / grep -i -n W1 FILE             (<= 2x)
  info       tarnbrook-cli info FILE           / wc -l FILE                     (<= 6x)
  convert    tarnbrook-cli convert FILE X.gdz  / zip -P PASSWORD of the text    (<= 0.8x)
  unpack     tarnbrook-cli unpack X.gdz        / unzip -p -P PASSWORD X.gdz     (<= 0.6x)
  pdf        tarnbrook-cli pdf of a 35,500-line node (seconds; aim 2 s), then of one twice as long (memory flat)
  peak       peak memory of info, check and render / the Guide's size            (<= 3x)
  start      the viewer, start to window shown / a bare QMainWindow + QTextBrowser (<= 1.1x)
  idle       resident memory of the idle viewer with its help shown / the bare window (<= 1.2x)
  longnode   the viewer showing a 35,500-line node: CPU above a plain start, memory / bare window (0.25 s, 2x)

Usage: bench/peers.py [--build build] [--runs 5] [--work DIR] [ROW ...]   (default: every row)
The window rows need an X display (run under xvfb-run) and xdotool.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORDS = ("the of Next Spectrum memory bank layer sprite palette tile copper register port value byte screen border "
         "colour attribute pixel row column loader tape file guide node link page index contents").split()


def generate_guide(path, nodes=20000, seed=24):
    """About 34 MB: 20,000 nodes of 24 lines with links, bold runs and navigation."""
    rnd = random.Random(seed)
    with open(path, "w", newline="") as f:
        f.write("@TITLE Generated benchmark Guide\r\n@AUTHOR bench\r\n@VERSION 1.0\r\n@DATE 2026-12-13\r\n"
                "@INDEX INDEX\r\n")
        for i in range(nodes):
            out = [f"@NODE PAGE_{i}", f"@NEXT PAGE_{(i + 1) % nodes}", f"@PREV PAGE_{(i - 1) % nodes}",
                   "@TOC INDEX", f"@{{h1}}Page {i}"]
            for j in range(24):
                line = " ".join(rnd.choice(WORDS) for _ in range(11))
                if j % 6 == 2:
                    line += f' @{{"see {j}" LINK PAGE_{rnd.randrange(nodes)}}}'
                if j % 11 == 7:
                    line = "@{b}" + line + "@{ub}"
                out.append(line)
            if i % 997 == 5:
                out.append("zebra crossing Quokka")  # rare words for search
            f.write("\r\n".join(out) + "\r\n")
        f.write("@NODE INDEX\r\n")
        f.write("".join(f'@{{"Page {i}" LINK PAGE_{i}}}\r\n' for i in range(0, nodes, 100)))


def generate_long_node(path, lines=35500, seed=25):
    rnd = random.Random(seed)
    with open(path, "w", newline="") as f:
        f.write("@TITLE Long node\r\n@NODE LONG\r\n")
        for j in range(lines):
            line = " ".join(rnd.choice(WORDS) for _ in range(10))
            if j % 40 == 3:
                line += ' @{"top" LINK LONG}'
            f.write(line[:80] + "\r\n")


def run(cmd, cwd):
    """CPU seconds (user + system) and peak resident MB of one run of cmd. The output goes to a file, not to
    /dev/null, where grep stops at the first match; posix_spawn, so that the peak is the command's own and not
    this script's."""
    out = os.path.join(cwd, "out.txt")
    actions = [(os.POSIX_SPAWN_OPEN, 1, out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    pid = os.posix_spawnp(cmd[0], cmd, os.environ, file_actions=actions)
    _, status, ru = os.wait4(pid, 0)
    return ru.ru_utime + ru.ru_stime, ru.ru_maxrss / 1024, status


def pair(a, b, runs, cwd, before_b=None):
    """Median CPU of a, of b and of the ratio a/b pair by pair; peak memory of a and b."""
    ca, cb, ratios, ma, mb = [], [], [], [], []
    for r in range(runs + 1):
        ta, pa, _ = run(a, cwd)
        if before_b:
            before_b()
        tb, pb, _ = run(b, cwd)
        if r == 0:
            continue  # warm-up
        ca.append(ta); cb.append(tb); ma.append(pa); mb.append(pb)
        ratios.append(ta / tb if tb > 0 else float("inf"))
    return statistics.median(ca), statistics.median(cb), statistics.median(ratios), max(ma), max(mb)


def row(name, a, b, runs, cwd, aim, before_b=None):
    ta, tb, ratio, ma, mb = pair(a, b, runs, cwd, before_b)
    print(f"{name:<9} {ta:7.3f} s {ma:7.1f} MB | peer {tb:7.3f} s {mb:7.1f} MB | ratio {ratio:5.2f}x  (aim <= {aim}x)",
          flush=True)


def password(name, key):
    return "%08X" % (zlib.crc32(name.upper().encode()) ^ 0xFFFFFFFF ^ int(key, 16))


# The window rows: the process is started, its window awaited with xdotool, then its CPU read from /proc.
def proc_cpu(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    tick = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / tick


def proc_rss(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def window_run(cmd, cwd, idle=1.5, settled=False):
    """CPU seconds until a window of the process shows (with settled: until it is idle, idle seconds later), and
    resident MB after idle seconds; (0, 0) when the process ended first (its reason is printed)."""
    env = dict(os.environ)
    err_path = os.path.join(cwd, "window-stderr.txt")
    with open(os.devnull, "wb") as null, open(err_path, "wb") as err:
        p = subprocess.Popen(cmd, cwd=cwd, stdout=null, stderr=err, env=env)
    cpu = rss = 0.0
    try:
        deadline = time.time() + 60
        while time.time() < deadline and p.poll() is None:
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(p.pid)], capture_output=True)
            if r.stdout.strip():
                break
            time.sleep(0.01)
        if p.poll() is None:
            cpu = proc_cpu(p.pid)
            time.sleep(idle)
        if p.poll() is None:
            rss = proc_rss(p.pid)
            if settled:
                cpu = proc_cpu(p.pid)
        else:
            cpu = rss = 0.0
            with open(err_path, errors="replace") as err:
                print(f"{' '.join(cmd)} ended with {p.returncode}: {err.read()[-400:]}", file=sys.stderr)
    finally:
        p.kill()
        p.wait()
    return cpu, rss


def window_row(name, a, b, runs, cwd, aim_cpu, aim_mem, settled=False):
    ca, cb, ra, ma, mb, rm = [], [], [], [], [], []
    for r in range(runs + 1):
        # A process that ends before its memory is read is run again (on a loaded machine the X server now and then
        # refuses a connection, and Qt then stops the program).
        for _ in range(3):
            ta, pa = window_run(a, cwd, settled=settled)
            tb, pb = window_run(b, cwd, settled=settled)
            if pa > 0 and pb > 0:
                break
        if r == 0:
            continue
        ca.append(ta); cb.append(tb); ma.append(pa); mb.append(pb)
        ra.append(ta / tb if tb > 0 else float("inf")); rm.append(pa / pb)
    m = statistics.median
    print(f"{name:<9} {m(ca):7.3f} s {m(ma):7.1f} MB | peer {m(cb):7.3f} s {m(mb):7.1f} MB | "
          f"ratio {m(ra):5.2f}x (aim <= {aim_cpu}x), memory {m(rm):4.2f}x (aim <= {aim_mem}x)", flush=True)
    return ca, ma


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--work", default=None, help="folder for the generated inputs (kept between runs)")
    ap.add_argument("rows", nargs="*")
    o = ap.parse_args()
    o.build = os.path.abspath(o.build)
    cli = os.path.join(o.build, "cli", "tarnbrook-cli")
    app = os.path.join(o.build, "app", "tarnbrook")
    bare = os.path.join(o.build, "bench", "bare_window")
    rows = o.rows or ["check", "search", "info", "convert", "unpack", "pdf", "peak", "start", "idle", "longnode"]
    work = os.path.abspath(o.work or tempfile.mkdtemp(prefix="tb-peers-"))
    os.makedirs(work, exist_ok=True)
    os.chdir(work)  # zip names the entry as given: "Big"
    guide = os.path.join(work, "big.gde")
    long_node = os.path.join(work, "long.gde")
    if not os.path.exists(guide):
        generate_guide(guide)
    if not os.path.exists(long_node):
        generate_long_node(long_node)
    key = "A8B8B5F2"
    cache = os.path.join(o.build, "CMakeCache.txt")
    if os.path.exists(cache):
        for line in open(cache):
            if line.startswith("GuideKey:STRING="):
                key = line.split("=", 1)[1].strip()
    size = os.path.getsize(guide)
    print(f"Guide: {size / 1e6:.1f} MB, 20,000 nodes; {o.runs} pairs after a warm-up; medians; CPU = user + system")
    gdz = os.path.join(work, "Big.gdz")
    text = os.path.join(work, "Big")
    pw = password("Big.gdz", key)
    if {"convert", "unpack"} & set(rows):
        subprocess.run([cli, "convert", guide, gdz], check=True)
        subprocess.run([cli, "unpack", gdz, text], check=True)
    zipped = os.path.join(work, "z.zip")

    def rm_zip():
        if os.path.exists(zipped):
            os.remove(zipped)

    for r in rows:
        if r == "check":
            row("check", [cli, "check", guide], ["grep", "-c", "sprite", guide], o.runs, work, 2)
        elif r == "search":
            row("search", [cli, "search", guide, "zebra", "quokka"], ["grep", "-i", "-n", "zebra", guide], o.runs,
                work, 2)
        elif r == "info":
            row("info", [cli, "info", guide], ["wc", "-l", guide], o.runs, work, 6)
        elif r == "convert":
            row("convert", [cli, "convert", guide, os.path.join(work, "Out.gdz")],
                ["zip", "-q", "-P", pw, zipped, "Big"], o.runs, work, 0.8, before_b=rm_zip)
        elif r == "unpack":
            row("unpack", [cli, "unpack", gdz], ["unzip", "-p", "-P", pw, gdz], o.runs, work, 0.6)
        elif r == "pdf":
            pdf = os.path.join(work, "long.pdf")
            cpus, mems = [], []
            for _ in range(max(1, o.runs // 2) + 1):
                c, m, _ = run([cli, "pdf", long_node, pdf, "--node", "LONG"], work)
                cpus.append(c); mems.append(m)
            out = subprocess.run([cli, "pdf", long_node, pdf, "--node", "LONG"], capture_output=True, text=True)
            print(f"pdf       {statistics.median(cpus[1:]):7.3f} s {max(mems):7.1f} MB | {out.stdout.strip()} "
                  f"(aim 2 s)", flush=True)
            # Memory flat in the page count: the same node twice as long.
            longer = os.path.join(work, "long2.gde")
            if not os.path.exists(longer):
                generate_long_node(longer, lines=71000)
            c2, m2, _ = run([cli, "pdf", longer, pdf, "--node", "LONG"], work)
            print(f"pdf 2x    {c2:7.3f} s {m2:7.1f} MB | twice the pages: {m2 / max(mems):.2f}x the memory "
                  f"(aim: flat)", flush=True)
        elif r == "peak":
            for cmd in ("info", "check", "render"):
                args = [cli, cmd, guide]
                _, m, _ = run(args, work)
                print(f"peak {cmd:<6} {m:7.1f} MB = {m * 1048576 / size:4.2f}x the Guide (aim <= 3x)", flush=True)
        elif r in ("start", "idle"):
            if r == "idle" and "start" in rows:
                continue
            if not shutil.which("xdotool") or not os.environ.get("DISPLAY"):
                print(f"{r:<9} skipped: needs an X display and xdotool")
                continue
            window_row("start", [app], [bare], o.runs, work, 1.1, 1.2)
        elif r == "longnode":
            if not shutil.which("xdotool") or not os.environ.get("DISPLAY"):
                print(f"{r:<9} skipped: needs an X display and xdotool")
                continue
            # CPU until the viewer is idle with the node shown, against its plain start; memory against both.
            ca, ma = window_row("longnode", [app, long_node], [app], o.runs, work, "-", "-", settled=True)
            _, mb = window_run([bare], work)
            print(f"          the node costs {statistics.median(ca):.3f} s of CPU in all (aim: 0.25 s more than a plain "
                  f"start); memory {statistics.median(ma) / mb:.2f}x the bare window (aim <= 2x)")
        else:
            print(f"unknown row {r}", file=sys.stderr)


if __name__ == "__main__":
    main()
