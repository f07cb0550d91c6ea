#!/usr/bin/python3
"""A seeded monkey on the real tarnbrook: random keys from the program's own shortcuts and letters, clicks, drags
and wheel turns at random places in whatever window is on top, and closing dialogs, all through XTest (libxdo,
called in-process for speed). After every event it checks that the program lives and that no sanitizer reported;
after every save it checks that the file reads back to what the window shows.

    monkey.py --app build-asan/app/tarnbrook --cli build-asan/cli/tarnbrook-cli --seed 7 --events 5000
    monkey.py ... --seeds 1-20 --events 2000        several seeds, one after the other

Every run prints its seed; the same seed sends the same events in the same order. File dialogs get no random
input (the monkey must not wander the disk): it answers them with a file of its own sandbox or cancels them.
"""

import argparse
import ctypes
import html
import os
import random
import re
import signal
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tbdrive import SANITIZER_MARKS, App, Desktop, Failure, private_corpus, wait_for  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
CORPUS = private_corpus(REPO)

# The program's own keys (main window, find bar, search, nodes panel, node editor, dialogs) and plain letters.
SHORTCUTS = [
    "l", "v", "s", "b", "i", "c", "m", "n", "p", "BackSpace", "alt+Left", "alt+Right",
    "ctrl+f", "F3", "shift+F3", "ctrl+shift+f", "F9", "ctrl+plus", "ctrl+minus", "ctrl+0", "ctrl+a", "ctrl+c",
    "ctrl+s", "ctrl+r", "ctrl+p", "ctrl+b", "ctrl+i", "ctrl+t", "ctrl+j", "ctrl+1", "ctrl+2", "ctrl+3", "ctrl+4",
    "ctrl+g", "ctrl+w", "shift+Right", "shift+Down", "ctrl+shift+End", "Escape", "Return", "Tab", "shift+Tab",
    "Up", "Down", "Left", "Right", "Home", "End", "Page_Down", "Page_Up", "Delete", "space", "F2", "F10",
    "ctrl+q", "ctrl+o", "ctrl+v", "ctrl+z", "Insert",
]
LETTERS = "abcdefghijklmnopqrstuvwxyz_ "
FILE_DIALOG = re.compile(r"(?i)^(Select|Save|Open|Export as PDF|Load|Choose|Import.*File|Print to)")
# Enough Tab presses to go once round the main window: its buttons, panels, the page and its first links.
TAB_STOPS = 40
MAIN_TITLE = re.compile(r"^\*?(\[Administrator\] )?Tarnbrook ")

OWN_GUIDE = """@title Monkey's own Guide
@author The monkey
@index INDEX
@node MAIN
@next SECOND
@{h1}The monkey's Guide
@{c}Centred @{b}bold@{ub} text and @{i}italics@{ui}
A link to @{"the second node" LINK SECOND} and to @{"the index" LINK INDEX}.
Block graphics: \u2596\u2597\u2598\u2599 and a web address https://example.org/
@node SECOND
@prev MAIN
@next INDEX
@toc MAIN
Second node, with a @{"link back" LINK MAIN} and text to find: apple banana cherry.
@node INDEX
@prev SECOND
@{"MAIN" LINK MAIN}
@{"SECOND" LINK SECOND}
"""


class Xdo:
    """XTest input through libxdo, the library under xdotool."""

    def __init__(self, display):
        self.lib = ctypes.CDLL("libxdo.so.3")
        L = self.lib
        L.xdo_new.restype = ctypes.c_void_p
        L.xdo_new.argtypes = [ctypes.c_char_p]
        L.xdo_free.argtypes = [ctypes.c_void_p]
        L.xdo_move_mouse.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int]
        for f in (L.xdo_mouse_down, L.xdo_mouse_up, L.xdo_click_window):
            f.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        L.xdo_send_keysequence_window.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p, ctypes.c_uint]
        L.xdo_enter_text_window.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p, ctypes.c_uint]
        L.xdo_get_active_window.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong)]
        L.xdo_get_window_location.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_int),
                                              ctypes.POINTER(ctypes.c_int), ctypes.c_void_p]
        L.xdo_get_window_size.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_uint),
                                          ctypes.POINTER(ctypes.c_uint)]
        L.xdo_get_window_name.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p),
                                          ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        # Windows come and go between asking for one and reading its properties: ignore X errors about them
        # rather than let Xlib end the monkey.
        x11 = ctypes.CDLL("libX11.so.6")
        self._handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda dpy, ev: 0)
        x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        x11.XSetErrorHandler(ctypes.cast(self._handler, ctypes.c_void_p))
        self.x = L.xdo_new(display.encode())
        if not self.x:
            raise Failure("libxdo could not open the display")

    def key(self, seq):
        self.lib.xdo_send_keysequence_window(self.x, 0, seq.encode(), 12000)

    def type(self, text):
        self.lib.xdo_enter_text_window(self.x, 0, text.encode(), 12000)

    def move(self, x, y):
        self.lib.xdo_move_mouse(self.x, int(x), int(y), 0)

    def down(self, button):
        self.lib.xdo_mouse_down(self.x, 0, button)

    def up(self, button):
        self.lib.xdo_mouse_up(self.x, 0, button)

    def click(self, button):
        self.lib.xdo_click_window(self.x, 0, button)

    def active(self):
        w = ctypes.c_ulong(0)
        if self.lib.xdo_get_active_window(self.x, ctypes.byref(w)) != 0 or not w.value:
            return None
        return w.value

    def geometry(self, w):
        x, y = ctypes.c_int(), ctypes.c_int()
        wd, ht = ctypes.c_uint(), ctypes.c_uint()
        if self.lib.xdo_get_window_location(self.x, w, ctypes.byref(x), ctypes.byref(y), None) != 0:
            return None
        if self.lib.xdo_get_window_size(self.x, w, ctypes.byref(wd), ctypes.byref(ht)) != 0:
            return None
        return x.value, y.value, wd.value, ht.value

    def title(self, w):
        name, length, kind = ctypes.c_char_p(), ctypes.c_int(), ctypes.c_int()
        if self.lib.xdo_get_window_name(self.x, w, ctypes.byref(name), ctypes.byref(length), ctypes.byref(kind)):
            return ""
        return (name.value or b"").decode("utf-8", "replace")


def page_words(text):
    return re.sub(r"\s+", "", text)


def rendered_texts(cli, path):
    """Every node of a Guide file as the text the page shows (tags gone, entities read), without spaces."""
    info = subprocess.run([cli, "info", path], capture_output=True, text=True, timeout=60)
    if info.returncode != 0:
        with open(path, "rb") as f:
            start = f.read(16)
        raise Failure(f"the saved file does not read back: {info.stderr.strip()} (it starts {start!r})")
    names = []
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:2] == b"PK":
        raw = subprocess.run([cli, "unpack", path], capture_output=True, timeout=60).stdout
    for m in re.finditer(rb"(?im)^@node\s+(\S+)", raw):
        names.append(m.group(1).decode("latin-1"))
    texts = []
    for name in names:
        r = subprocess.run([cli, "render", path, name], capture_output=True, text=True, timeout=60)
        if r.returncode == 0:
            t = re.sub(r"<[^>]*>", "", r.stdout)
            texts.append(page_words(html.unescape(t)))
    return texts


class Monkey:
    def __init__(self, args, seed, desktop):
        self.args = args
        self.seed = seed
        self.rng = random.Random(seed)
        self.d = desktop
        self.xdo = Xdo(desktop.display)
        self.events = 0
        self.saves = 0
        self.restarts = 0
        self.sandbox = desktop.path("Documents")
        self.own = os.path.join(self.sandbox, "monkey.gde")
        self.guides = [self.own] + sorted(
            os.path.join(CORPUS, g) for g in os.listdir(CORPUS) if g.endswith((".gde", ".guide")))
        self.app = None
        self.log_offset = 0
        self.saved = {}

    def start(self):
        with open(self.own, "w", encoding="utf-8", newline="\r\n") as f:
            f.write(OWN_GUIDE)
        env = {"ASAN_OPTIONS": "detect_leaks=0:abort_on_error=0:halt_on_error=1",
               "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1"}
        self.app = App(self.d, self.args.app, (), cwd=self.sandbox, env=env)
        wait_for(lambda: self.main_window(), 60, "the main window")
        time.sleep(0.5)
        # Opens its own Guide, or a corpus Guide, so that there is something to edit and save.
        guide = self.guides[self.rng.randrange(len(self.guides))] if self.restarts else self.own
        self.xdo.key("l")
        if self.wait_title(FILE_DIALOG, 20):
            self.xdo.key("ctrl+a")
            self.xdo.type(guide)
            self.xdo.key("Return")
        time.sleep(0.5)
        # A clipboard whose owner has gone crashes Ctrl+V in the node editor (the "paste" journey); the monkey keeps
        # it owned so that this known fault does not hide others.
        self.d.set_clipboard("monkey")
        self.remember_files()

    def main_window(self):
        for wid, title in self.d.windows(self.app.pid):
            if MAIN_TITLE.search(title):
                return wid
        self.check_health()
        return None

    def wait_title(self, pattern, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            w = self.xdo.active()
            if w and pattern.search(self.xdo.title(w)):
                return w
            self.check_health()
            time.sleep(0.05)
        return None

    def check_health(self):
        with open(self.app.log_path, "rb") as f:
            f.seek(self.log_offset)
            new = f.read().decode("utf-8", "replace")
        for mark in SANITIZER_MARKS:
            if mark in new:
                i = new.find(mark)
                time.sleep(1)
                raise Failure(f"sanitizer report:\n{self.app.output()[self.log_offset + max(0, i - 200):][:8000]}")
        if self.app.proc.poll() is not None and self.app.proc.returncode not in (0,):
            raise Failure(f"the program ended with {self.app.proc.returncode}:\n{self.app.output()[-4000:]}")

    def remember_files(self):
        self.saved = {}
        for name in os.listdir(self.sandbox):
            if name.endswith((".gde", ".gdz")):
                p = os.path.join(self.sandbox, name)
                self.saved[p] = os.stat(p).st_mtime_ns

    def check_saves(self):
        for name in os.listdir(self.sandbox):
            if not name.endswith((".gde", ".gdz")):
                continue
            p = os.path.join(self.sandbox, name)
            m = os.stat(p).st_mtime_ns
            if self.saved.get(p) == m:
                continue
            self.saved[p] = m
            self.saves += 1
            time.sleep(0.3)
            texts = rendered_texts(self.args.cli, p)
            # A save that another command asked for (the unsaved-changes question before loading a Guide) leaves
            # the window on that other Guide: the page is compared only when the window names the saved file.
            w = self.main_window()
            if not w or not self.xdo.title(w).endswith(" - " + name):
                continue
            shown = self.page_text()
            if shown is None:
                continue  # a dialog holds the keys; the file was at least read back above
            if page_words(shown) in texts:
                continue
            # Ctrl+A, Ctrl+C copied what has the keys: a box typed in (the search words, the nodes filter) copies
            # its own text. Tab goes round the window, through the page, and each stop is copied again.
            for _ in range(TAB_STOPS):
                self.xdo.key("Tab")
                again = self.page_text(escape=False, wait=1)
                if again is not None and page_words(again) in texts:
                    break
            else:
                raise Failure(f"after saving {name}, no node of the file reads back to the page shown:\n{shown}")

    def page_text(self, escape=True, wait=5):
        """The page text by Ctrl+A, Ctrl+C, when the main window is on top and its page has the keys."""
        w = self.xdo.active()
        if not w or not MAIN_TITLE.search(self.xdo.title(w)):
            return None
        self.d.set_clipboard("\x01monkey")
        if escape:
            self.xdo.key("Escape")
        self.xdo.key("ctrl+a")
        self.xdo.key("ctrl+c")
        end = time.monotonic() + wait
        while time.monotonic() < end:
            t = self.d.clipboard()
            if t and t != "\x01monkey":
                return t
            time.sleep(0.05)
        return None

    def point_in(self, g):
        """A random point of the window, more often in its top and bottom bands, where the buttons are."""
        x, y, w, h = g
        band = self.rng.random()
        if band < 0.25:
            return x + self.rng.randrange(max(1, w)), y + self.rng.randrange(max(1, min(h, 90)))
        if band < 0.45:
            return x + self.rng.randrange(max(1, w)), y + h - 1 - self.rng.randrange(max(1, min(h, 50)))
        return x + self.rng.randrange(max(1, w)), y + self.rng.randrange(max(1, h))

    def focus_a_window(self):
        """No window has the keys (a dialog closed under the pointer, say): click a title bar of the program,
        the last opened first, as a person clicks a window to type into it."""
        wins = self.d.windows(self.app.pid)
        if not wins:
            return
        wid = wins[-1][0] if not any(MAIN_TITLE.search(t) for _, t in wins[:-1]) else wins[-1][0]
        g = self.xdo.geometry(wid)
        if g:
            x, y, w, h = g
            self.xdo.move(x + w // 2, max(0, y - 8))
            self.xdo.click(1)
            time.sleep(0.1)

    def event(self):
        r = self.rng
        w = self.xdo.active()
        if not w:
            self.focus_a_window()
            w = self.xdo.active()
        title = self.xdo.title(w) if w else ""
        g = self.xdo.geometry(w) if w else None
        choice = r.random()
        if w and FILE_DIALOG.search(title):
            # No random input into file dialogs: a file of the sandbox, or Cancel.
            if r.random() < 0.5:
                self.xdo.key("ctrl+a")
                # A PDF goes to a .pdf name: a PDF written over other.gdz would read as a broken binary Guide.
                pdf = re.search(r"(?i)pdf|print", title)
                self.xdo.type(os.path.join(self.sandbox, r.choice(["printed.pdf", "other.pdf"] if pdf else [
                    "monkey.gde", "copy.gde", "other.gdz", "printed.pdf"])))
                self.xdo.key("Return")
            else:
                self.xdo.key("Escape")
        elif not g or choice < 0.40:
            self.xdo.key(r.choice(SHORTCUTS))
        elif choice < 0.50:
            self.xdo.type("".join(r.choice(LETTERS) for _ in range(r.randrange(1, 8))))
        elif choice < 0.72:
            self.xdo.move(*self.point_in(g))
            self.xdo.click(r.choice([1, 1, 1, 1, 3]))
        elif choice < 0.80:
            x1, y1 = self.point_in(g)
            x2, y2 = self.point_in(g)
            self.xdo.move(x1, y1)
            self.xdo.down(1)
            for i in range(1, 6):
                self.xdo.move(x1 + (x2 - x1) * i // 5, y1 + (y2 - y1) * i // 5)
                time.sleep(0.01)
            self.xdo.up(1)
        elif choice < 0.92:
            self.xdo.move(*self.point_in(g))
            if r.random() < 0.2:
                self.xdo.key("ctrl+plus") if r.random() < 0.5 else self.xdo.key("ctrl+minus")
            self.xdo.click(r.choice([4, 5]))
        elif not MAIN_TITLE.search(title) or r.random() < 0.1:
            self.xdo.key("alt+F4")  # the window manager's Close
        else:
            self.xdo.key("Escape")
        self.events += 1

    def run(self, count):
        self.start()
        while self.events < count:
            self.event()
            time.sleep(self.args.pause)
            self.check_health()
            if self.app.proc.poll() is not None:
                # Closed or exited normally: start again (the settings stay, as a person's would).
                self.app.quit()
                self.restarts += 1
                self.log_offset = 0
                self.start()
                continue
            if self.events % 10 == 0:
                self.check_saves()
        self.check_saves()


def seeds(spec):
    out = []
    for part in spec.split(","):
        if "-" in part:
            a, b = part.split("-")
            out += list(range(int(a), int(b) + 1))
        else:
            out.append(int(part))
    return out


def main():
    # A terminated run still takes its X server, window manager and program down with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", default=os.path.join(REPO, "build-asan", "app", "tarnbrook"))
    ap.add_argument("--cli", default=os.path.join(REPO, "build-asan", "cli", "tarnbrook-cli"))
    ap.add_argument("--seed", type=int)
    ap.add_argument("--seeds", default=None, help="e.g. 1-10 or 3,5,8")
    ap.add_argument("--events", type=int, default=2000, help="events per seed")
    ap.add_argument("--pause", type=float, default=0.03, help="seconds after each event")
    ap.add_argument("--artifacts", default=os.path.join(REPO, "build", "monkey"))
    args = ap.parse_args()
    args.app, args.cli = os.path.abspath(args.app), os.path.abspath(args.cli)
    run_seeds = seeds(args.seeds) if args.seeds else [args.seed if args.seed is not None
                                                       else random.SystemRandom().randrange(1 << 30)]
    total, failed = 0, []
    for seed in run_seeds:
        print(f"monkey seed {seed}: {args.events} events", flush=True)
        d = Desktop(a11y=False)
        m = Monkey(args, seed, d)
        start = time.monotonic()
        try:
            m.run(args.events)
            print(f"monkey seed {seed}: passed, {m.events} events, {m.saves} saves read back, "
                  f"{m.restarts} restarts, {time.monotonic() - start:.0f} s", flush=True)
        except Failure as e:
            failed.append(seed)
            os.makedirs(args.artifacts, exist_ok=True)
            try:
                d.screenshot(os.path.join(args.artifacts, f"seed-{seed}.png"))
            except Exception:
                pass
            if m.app:
                shutil.copy(m.app.log_path, os.path.join(args.artifacts, f"seed-{seed}-output.txt"))
            print(f"monkey seed {seed}: FAILED after {m.events} events: {e}", flush=True)
            print(f"replay: {sys.argv[0]} --app {args.app} --cli {args.cli} --seed {seed} --events {m.events}",
                  flush=True)
        finally:
            total += m.events
            if m.app:
                m.app.quit()
            d.close()
    print(f"monkey: {total} events over {len(run_seeds)} seeds, failed seeds: {failed or 'none'}", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
