#!/usr/bin/python3
"""A seeded monkey on the real tarnbrook: random keys from the program's own shortcuts and letters, clicks, drags
and wheel turns at random places in whatever window is on top, and closing dialogs, all through XTest (python-xlib,
in-process for speed). After every event it checks that the program lives and that no sanitizer reported;
after every save it checks that the file reads back to what the window shows.

    monkey.py --app build-asan/app/tarnbrook --cli build-asan/cli/tarnbrook-cli --seed 7 --events 5000
    monkey.py ... --seeds 1-20 --events 2000        several seeds, one after the other

Every run prints its seed; the same seed sends the same events in the same order. File dialogs get no random
input (the monkey must not wander the disk): it answers them with a file of its own sandbox or cancels them.
"""

import argparse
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


class XInput:
    """XTest input and window queries over the X protocol itself (python-xlib), in-process for speed. A window that
    goes away between a question and its answer gives an X error, which is an exception here, not a crash (libxdo
    freed bad pointers in that case and took the monkey down about once in 60,000 events)."""

    MODIFIERS = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L", "super": "Super_L"}

    def __init__(self, display):
        from Xlib import X, XK, Xatom, display as xdisplay, error as xerror
        from Xlib.ext import xtest
        self.X, self.XK, self.xtest, self.XError, self.wm_name = X, XK, xtest, xerror.XError, Xatom.WM_NAME
        self.dpy = xdisplay.Display(display)
        self.dpy.set_error_handler(lambda *args: None)  # errors of requests that wait for no answer
        self.root = self.dpy.screen().root
        self.atom_active = self.dpy.intern_atom("_NET_ACTIVE_WINDOW")
        self.atom_name = self.dpy.intern_atom("_NET_WM_NAME")
        self.spare = None  # a keycode without keysyms, for characters the keyboard map lacks

    def _keycode(self, keysym):
        """(keycode, shift needed) for a keysym, binding it to the spare keycode when the map has none."""
        for code, index in self.dpy.keysym_to_keycodes(keysym):
            if index in (0, 1):
                return code, index == 1
        if self.spare is None:
            lo, hi = self.dpy.display.info.min_keycode, self.dpy.display.info.max_keycode
            table = self.dpy.get_keyboard_mapping(lo, hi - lo + 1)
            self.spare = next(lo + i for i in range(len(table) - 1, -1, -1) if not any(table[i]))
        self.dpy.change_keyboard_mapping(self.spare, [(keysym, keysym)])
        self.dpy.sync()
        return self.spare, False

    def _keysym(self, name):
        keysym = self.XK.string_to_keysym(name)
        if not keysym and len(name) == 1:
            keysym = ord(name) if ord(name) < 256 else 0x01000000 | ord(name)
        if not keysym:
            raise Failure(f"no key is called {name!r}")
        return keysym

    def _press(self, codes):
        for code in codes:
            self.xtest.fake_input(self.dpy, self.X.KeyPress, code)
        for code in reversed(codes):
            self.xtest.fake_input(self.dpy, self.X.KeyRelease, code)
        self.dpy.sync()
        time.sleep(0.012)

    def key(self, seq):
        """A key as xdotool names it: "ctrl+shift+f", "F3", "Page_Down", "plus"."""
        *mods, name = seq.split("+") if seq != "+" else ["plus"]
        code, shift = self._keycode(self._keysym(name))
        codes = [self._keycode(self._keysym(self.MODIFIERS[m.lower()]))[0] for m in mods]
        if shift and "shift" not in (m.lower() for m in mods):
            codes.append(self._keycode(self._keysym("Shift_L"))[0])
        self._press(codes + [code])

    def type(self, text):
        shift = self._keycode(self._keysym("Shift_L"))[0]
        names = {" ": "space", "\n": "Return", "\t": "Tab"}
        for c in text:
            code, shifted = self._keycode(self._keysym(names.get(c, c)))
            self._press([shift, code] if shifted else [code])

    def move(self, x, y):
        self.xtest.fake_input(self.dpy, self.X.MotionNotify, x=int(x), y=int(y))
        self.dpy.sync()

    def down(self, button):
        self.xtest.fake_input(self.dpy, self.X.ButtonPress, button)
        self.dpy.sync()

    def up(self, button):
        self.xtest.fake_input(self.dpy, self.X.ButtonRelease, button)
        self.dpy.sync()

    def click(self, button):
        self.down(button)
        time.sleep(0.012)
        self.up(button)

    def active(self):
        try:
            prop = self.root.get_full_property(self.atom_active, self.X.AnyPropertyType)
        except self.XError:
            return None
        return int(prop.value[0]) if prop and len(prop.value) and prop.value[0] else None

    def geometry(self, w):
        try:
            win = self.dpy.create_resource_object("window", w)
            g = win.get_geometry()
            at = win.translate_coords(self.root, 0, 0)
        except self.XError:
            return None
        # translate_coords gives the root's origin in the window: the window stands at its negation.
        return -at.x, -at.y, g.width, g.height

    def title(self, w):
        try:
            win = self.dpy.create_resource_object("window", w)
            prop = win.get_full_property(self.atom_name, self.X.AnyPropertyType)
            if prop is None:
                prop = win.get_full_property(self.wm_name, self.X.AnyPropertyType)
        except self.XError:
            return ""
        if prop is None:
            return ""
        value = prop.value
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)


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
        self.input = XInput(desktop.display)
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
        self.input.key("l")
        if self.wait_title(FILE_DIALOG, 20):
            self.input.key("ctrl+a")
            self.input.type(guide)
            self.input.key("Return")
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
            w = self.input.active()
            if w and pattern.search(self.input.title(w)):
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
            if not w or not self.input.title(w).endswith(" - " + name):
                continue
            shown = self.page_text()
            if shown is None:
                continue  # a dialog holds the keys; the file was at least read back above
            if page_words(shown) in texts:
                continue
            # Ctrl+A, Ctrl+C copied what has the keys: a box typed in (the search words, the nodes filter) copies
            # its own text. Tab goes round the window, through the page, and each stop is copied again.
            for _ in range(TAB_STOPS):
                self.input.key("Tab")
                again = self.page_text(escape=False, wait=1)
                if again is not None and page_words(again) in texts:
                    break
            else:
                raise Failure(f"after saving {name}, no node of the file reads back to the page shown:\n{shown}")

    def page_text(self, escape=True, wait=5):
        """The page text by Ctrl+A, Ctrl+C, when the main window is on top and its page has the keys."""
        w = self.input.active()
        if not w or not MAIN_TITLE.search(self.input.title(w)):
            return None
        self.d.set_clipboard("\x01monkey")
        if escape:
            self.input.key("Escape")
        self.input.key("ctrl+a")
        self.input.key("ctrl+c")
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
        g = self.input.geometry(wid)
        if g:
            x, y, w, h = g
            self.input.move(x + w // 2, max(0, y - 8))
            self.input.click(1)
            time.sleep(0.1)

    def event(self):
        r = self.rng
        w = self.input.active()
        if not w:
            self.focus_a_window()
            w = self.input.active()
        title = self.input.title(w) if w else ""
        g = self.input.geometry(w) if w else None
        choice = r.random()
        if w and FILE_DIALOG.search(title):
            # No random input into file dialogs: a file of the sandbox, or Cancel.
            if r.random() < 0.5:
                self.input.key("ctrl+a")
                # A PDF goes to a .pdf name: a PDF written over other.gdz would read as a broken binary Guide.
                pdf = re.search(r"(?i)pdf|print", title)
                self.input.type(os.path.join(self.sandbox, r.choice(["printed.pdf", "other.pdf"] if pdf else [
                    "monkey.gde", "copy.gde", "other.gdz", "printed.pdf"])))
                self.input.key("Return")
            else:
                self.input.key("Escape")
        elif not g or choice < 0.40:
            self.input.key(r.choice(SHORTCUTS))
        elif choice < 0.50:
            self.input.type("".join(r.choice(LETTERS) for _ in range(r.randrange(1, 8))))
        elif choice < 0.72:
            self.input.move(*self.point_in(g))
            self.input.click(r.choice([1, 1, 1, 1, 3]))
        elif choice < 0.80:
            x1, y1 = self.point_in(g)
            x2, y2 = self.point_in(g)
            self.input.move(x1, y1)
            self.input.down(1)
            for i in range(1, 6):
                self.input.move(x1 + (x2 - x1) * i // 5, y1 + (y2 - y1) * i // 5)
                time.sleep(0.01)
            self.input.up(1)
        elif choice < 0.92:
            self.input.move(*self.point_in(g))
            if r.random() < 0.2:
                self.input.key("ctrl+plus") if r.random() < 0.5 else self.input.key("ctrl+minus")
            self.input.click(r.choice([4, 5]))
        elif not MAIN_TITLE.search(title) or r.random() < 0.1:
            self.input.key("alt+F4")  # the window manager's Close
        else:
            self.input.key("Escape")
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
