"""Drives the real tarnbrook as a person does: a private X server (Xvfb) with a window manager (openbox), input
only through the X server's test extension (XTest, by xdotool), and checks on what a person sees: window titles,
the page text through the clipboard, files read back by tarnbrook-cli, screenshots.

The accessibility bus (at-spi) serves as eyes only: it tells where a named button or list row is on the screen,
so that the journeys survive the windows being laid out anew. Nothing is ever invoked through it.
"""

import atexit
import os
import re
import shutil
import subprocess
import tempfile
import time


class Failure(AssertionError):
    pass


def wait_for(pred, timeout=30.0, what="condition", interval=0.05):
    end = time.monotonic() + timeout
    while True:
        value = pred()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def check(cond, message):
    if not cond:
        raise Failure(message)


def private_corpus(repo):
    """Copies of the corpus Guides in a temporary folder of their own. The program under test saves what it has
    open (the monkey presses Ctrl+S at random), and a read-only file does not stop a program run as root: the
    corpus itself is never opened."""
    source = os.path.normpath(os.path.join(repo, "..", "..", "shared", "corpus", "guides"))
    if not os.path.isdir(source):
        source = os.path.normpath(os.path.join(repo, "..", "shared", "corpus", "guides"))
    copy = tempfile.mkdtemp(prefix="tb-corpus-")
    atexit.register(shutil.rmtree, copy, True)
    for name in os.listdir(source):
        if os.path.isfile(os.path.join(source, name)):
            shutil.copy(os.path.join(source, name), copy)
    return copy


SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "ERROR: UndefinedBehavior")


class Desktop:
    """Xvfb + openbox + a session bus, with a home folder of its own so that settings start empty."""

    def __init__(self, size="1280x1024", a11y=True):
        self.home = tempfile.mkdtemp(prefix="tb-journey-")
        self.procs = []
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "DBUS_", "WAYLAND", "XDG_", "ASAN_", "UBSAN_", "LSAN_"))}
        for sub in ("config", "data", "cache", "run", "tmp", "Documents", "bin"):
            os.makedirs(os.path.join(self.home, sub), mode=0o700)
        # Web links open through xdg-open: here it only notes the address, no browser starts.
        opener = os.path.join(self.home, "bin", "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\necho "$@" >> "$HOME/opened-urls"\n')
        os.chmod(opener, 0o755)
        env.update(DISPLAY=self.display, HOME=self.home, XDG_CONFIG_HOME=self.path("config"),
                   XDG_DATA_HOME=self.path("data"), XDG_CACHE_HOME=self.path("cache"),
                   XDG_RUNTIME_DIR=self.path("run"), TMPDIR=self.path("tmp"), QT_QPA_PLATFORM="xcb",
                   LANG="C.UTF-8", LC_ALL="C.UTF-8", NO_AT_BRIDGE="1", BROWSER="true",
                   PATH=self.path("bin") + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
        self.env = env
        if a11y:
            bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                                 env=env, capture_output=True, text=True, check=True).stdout.split()
            env["DBUS_SESSION_BUS_ADDRESS"] = bus[0]
            self.dbus_pid = int(bus[1])
            env.pop("NO_AT_BRIDGE")
            env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
            env["QT_ACCESSIBILITY"] = "1"
        else:
            self.dbus_pid = None
        # One desktop: the wheel over the bare screen switches desktops in openbox, and the windows would go out
        # of sight.
        with open("/etc/xdg/openbox/rc.xml") as f:
            rc = re.sub(r"<number>\d+</number>", "<number>1</number>", f.read(), count=1)
        os.makedirs(self.path("config", "openbox"))
        with open(self.path("config", "openbox", "rc.xml"), "w") as f:
            f.write(rc)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(["xprop", "-root"], check=False),
                 what="the window manager")
        self.a11y = None
        if a11y:
            # The accessibility client of this process talks to this desktop's bus.
            os.environ["DISPLAY"] = self.display
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]
            self.a11y = Eyes()
            # The accessibility bus starts on demand; have it running before a program looks for it.
            wait_for(lambda: self.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                       "/org/a11y/bus", "org.a11y.Bus.GetAddress"], check=False), 30,
                     "the accessibility bus")
            self.a11y.desktop_ready()
        self.clip_owner = None

    def path(self, *parts):
        return os.path.join(self.home, *parts)

    def run(self, argv, check=True, timeout=60):
        r = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and r.returncode != 0:
            raise Failure(f"{' '.join(argv)} failed: {r.stderr.strip()}")
        return r.stdout

    def close(self):
        if self.clip_owner and self.clip_owner.poll() is None:
            self.clip_owner.kill()
        for p in (self.wm, self.xvfb):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        if self.dbus_pid:
            try:
                os.kill(self.dbus_pid, 15)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.home, ignore_errors=True)

    # --- input (XTest through xdotool) -------------------------------------------------------------------------
    def xdo(self, *args):
        return self.run(["xdotool", *[str(a) for a in args]])

    def key(self, *combos, delay=40):
        """Key presses as xdotool names them: ctrl+a, Escape, Return, alt+Left, F9."""
        self.xdo("key", "--delay", delay, *combos)
        time.sleep(0.05)

    def type(self, text, delay=15):
        self.xdo("type", "--delay", delay, "--", text)
        time.sleep(0.05)

    def move(self, x, y):
        self.xdo("mousemove", "--sync", int(x), int(y))

    def click(self, x, y, button=1, repeat=1):
        self.move(x, y)
        time.sleep(0.05)
        self.xdo("click", "--repeat", repeat, "--delay", 80, button)
        time.sleep(0.1)

    def double_click(self, x, y):
        self.click(x, y, repeat=2)

    def drag(self, x1, y1, x2, y2, steps=12, button=1):
        """Press, move in steps (so that the toolkit sees a drag start), release."""
        self.move(x1, y1)
        time.sleep(0.1)
        self.xdo("mousedown", button)
        time.sleep(0.15)
        for i in range(1, steps + 1):
            self.move(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps)
            time.sleep(0.04)
        time.sleep(0.2)
        self.xdo("mouseup", button)
        time.sleep(0.2)

    def wheel(self, x, y, clicks, modifier=None):
        """clicks > 0 rolls up (away), < 0 down."""
        self.move(x, y)
        button = 4 if clicks > 0 else 5
        if modifier:
            self.xdo("keydown", modifier)
        self.xdo("click", "--repeat", abs(clicks), "--delay", 60, button)
        if modifier:
            self.xdo("keyup", modifier)
        time.sleep(0.1)

    def close_window(self, wid):
        """The window manager's Close (Alt+F4 in openbox), which asks the program to close the window."""
        self.activate(wid)
        wait_for(lambda: self.active()[0] == wid, 10, f"window {wid} to be active before closing it")
        self.key("alt+F4")

    def activate(self, wid):
        self.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
        time.sleep(0.1)

    # --- windows -----------------------------------------------------------------------------------------------
    def windows(self, pid=None):
        """Visible top-level windows as (id, title)."""
        visible = self.run(["xdotool", "search", "--onlyvisible", "--name", "."], check=False).split()
        if pid:
            mine = set(self.run(["xdotool", "search", "--pid", str(pid)], check=False).split())
            visible = [w for w in visible if w in mine]
        result = []
        for wid in visible:
            title = self.run(["xdotool", "getwindowname", wid], check=False).rstrip("\n")
            result.append((int(wid), title))
        return result

    def active(self):
        out = self.run(["xdotool", "getactivewindow"], check=False).strip()
        if not out:
            return None, ""
        return int(out), self.run(["xdotool", "getwindowname", out], check=False).rstrip("\n")

    def geometry(self, wid):
        out = self.run(["xdotool", "getwindowgeometry", "--shell", str(wid)])
        g = dict(line.split("=", 1) for line in out.split())
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])

    # --- clipboard and screenshots -----------------------------------------------------------------------------
    def set_clipboard(self, text):
        """Makes a small program (xclip) own the clipboard with text. The previous owner is not killed: it ends by
        itself once the new one takes the clipboard, so the clipboard is never left without an owner."""
        previous = self.clip_owner
        self.clip_owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-i", "-quiet"], env=self.env,
                                           stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
        self.clip_owner.stdin.write(text.encode())
        self.clip_owner.stdin.close()
        time.sleep(0.1)
        if previous and previous.poll() is None:
            try:
                previous.wait(2)
            except subprocess.TimeoutExpired:
                previous.kill()

    def clipboard(self):
        r = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.env, capture_output=True,
                           timeout=10)
        return r.stdout.decode("utf-8", "replace") if r.returncode == 0 else ""

    def screenshot(self, path, wid=None):
        self.run(["import", "-window", str(wid) if wid else "root", path])
        return path


def differing_pixels(a, b, fuzz="8%"):
    """How many pixels two pictures of the same size differ in (ImageMagick's absolute error count)."""
    r = subprocess.run(["compare", "-metric", "AE", "-fuzz", fuzz, a, b, "null:"], capture_output=True, text=True)
    m = re.match(r"\s*([0-9.e+]+)", r.stderr)
    if not m:
        raise Failure("compare failed: " + r.stderr)
    return int(float(m.group(1)))


class Eyes:
    """Where named controls are on the screen, read from the accessibility tree (read only)."""

    def __init__(self):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        self.Atspi = Atspi
        Atspi.init()

    def desktop_ready(self):
        wait_for(lambda: self.Atspi.get_desktop(0) is not None, 30, "the accessibility registry")

    def app(self, pid):
        desktop = self.Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            a = desktop.get_child_at_index(i)
            try:
                if a and a.get_process_id() == pid:
                    return a
            except Exception:
                continue
        return None

    def find_all(self, pid, name=None, role=None, window=None, showing=True, limit=0):
        """Accessible objects of the program whose name matches (a regular expression, whole) and role name
        ("push button", "list item", "text", "menu item", ...), inside top windows whose title matches window."""
        root = self.app(pid)
        if root is None:
            return []
        found = []
        S = self.Atspi.StateType

        def walk(node, depth):
            if limit and len(found) >= limit:
                return
            try:
                n = node.get_child_count()
            except Exception:
                return
            for i in range(n):
                try:
                    c = node.get_child_at_index(i)
                except Exception:
                    continue
                if c is None:
                    continue
                try:
                    st = c.get_state_set()
                    if showing and not st.contains(S.SHOWING):
                        continue
                    cname = c.get_name() or ""
                    crole = c.get_role_name()
                except Exception:
                    continue
                if (name is None or re.fullmatch(name, cname)) and (role is None or crole == role):
                    found.append(c)
                if depth < 40:
                    walk(c, depth + 1)

        for i in range(root.get_child_count()):
            w = root.get_child_at_index(i)
            if w is None:
                continue
            try:
                if window is not None and not re.search(window, w.get_name() or ""):
                    continue
                if showing and not w.get_state_set().contains(S.SHOWING):
                    continue
            except Exception:
                continue
            if (name is None or re.fullmatch(name, w.get_name() or "")) and (role is None or w.get_role_name() == role):
                found.append(w)
            walk(w, 0)
        return found

    def rect(self, acc):
        e = acc.get_extents(self.Atspi.CoordType.SCREEN)
        return e.x, e.y, e.width, e.height

    def text(self, acc):
        try:
            t = acc.get_text_iface()
            if t:
                return t.get_text(0, t.get_character_count())
        except Exception:
            pass
        return ""

    def state(self, acc, state_name):
        return acc.get_state_set().contains(getattr(self.Atspi.StateType, state_name))


class App:
    """The real program, started under the desktop; its stderr goes to a file read for sanitizer reports."""

    def __init__(self, desktop, exe, args=(), cwd=None, env=None):
        self.d = desktop
        self.exe = exe = os.path.abspath(exe)
        self.log_path = desktop.path("tmp", f"tarnbrook-{time.monotonic_ns()}.log")
        self.log = open(self.log_path, "wb")
        e = dict(desktop.env)
        e.update(env or {})
        self.proc = subprocess.Popen([exe, *args], env=e, cwd=cwd or desktop.home, stdout=self.log,
                                     stderr=subprocess.STDOUT)
        self.pid = self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def sanitizer_report(self):
        out = self.output()
        for mark in SANITIZER_MARKS:
            i = out.find(mark)
            if i >= 0:
                return out[max(0, i - 200):i + 6000]
        return None

    def assert_healthy(self, where=""):
        report = self.sanitizer_report()
        if report:
            raise Failure(f"sanitizer report {where}:\n{report}")
        if not self.alive():
            raise Failure(f"the program ended {where} (exit {self.proc.returncode}):\n{self.output()[-4000:]}")

    def windows(self):
        return self.d.windows(self.pid)

    def window(self, title_re, timeout=30):
        """Waits for a visible window of the program whose title matches; returns its id."""
        def look():
            for wid, title in self.windows():
                if re.search(title_re, title):
                    return wid
            self.assert_healthy(f"while waiting for a window {title_re!r}")
            return None
        return wait_for(look, timeout, f"a window titled {title_re!r} (open: {[t for _, t in self.windows()]})")

    def no_window(self, title_re, timeout=30):
        def gone():
            self.assert_healthy(f"while waiting for {title_re!r} to close")
            return not any(re.search(title_re, t) for _, t in self.windows())
        wait_for(gone, timeout, f"the window {title_re!r} to close")

    def title(self, title_re):
        for wid, title in self.windows():
            if re.search(title_re, title):
                return title
        return None

    # --- finding and clicking controls ------------------------------------------------------------------------
    def find(self, name, role=None, window=None, timeout=30):
        eyes = self.d.a11y

        def look():
            hits = eyes.find_all(self.pid, name=name, role=role, window=window, limit=1)
            return hits[0] if hits else None
        return wait_for(look, timeout, f"a control {name!r} ({role}) in {window!r}")

    def find_all(self, name=None, role=None, window=None):
        return self.d.a11y.find_all(self.pid, name=name, role=role, window=window)

    def center(self, acc):
        x, y, w, h = self.d.a11y.rect(acc)
        return x + w // 2, y + h // 2

    def press(self, name, role="push button", window=None):
        """Clicks the control with that name, as a person clicks it with the mouse."""
        acc = self.find(name, role, window)
        check(self.d.a11y.state(acc, "ENABLED"), f"{name!r} is greyed out")
        x, y = self.center(acc)
        self.d.click(x, y)

    def page_text(self, window=None):
        """The page's text as a person copies it: Ctrl+A, Ctrl+C, and the clipboard."""
        if window is not None:
            self.d.activate(window)
        self.assert_healthy("before copying")
        marker = f"<nothing copied {time.monotonic_ns()}>"
        self.d.set_clipboard(marker)
        self.d.key("ctrl+a", "ctrl+c")
        def copied():
            self.assert_healthy("while copying")
            t = self.d.clipboard()
            return t if t and t != marker else None
        return wait_for(copied, 10, "the page text on the clipboard")

    def quit(self, timeout=20):
        if self.alive():
            self.proc.terminate()
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


class Cli:
    def __init__(self, exe):
        self.exe = os.path.abspath(exe)

    def __call__(self, *args, check_ok=True):
        r = subprocess.run([self.exe, *args], capture_output=True, text=True, timeout=120)
        if check_ok and r.returncode != 0:
            raise Failure(f"tarnbrook-cli {' '.join(args)} failed ({r.returncode}): {r.stderr}")
        return r.stdout


# --- steps shared by the journeys ----------------------------------------------------------------------------------
MAIN = r"^\*?(\[Administrator\] )?Tarnbrook "


def choose_file(app, path, title_re):
    """A file dialog of the program: the whole path typed into its name box, then Enter."""
    wid = app.window(title_re)
    app.d.activate(wid)
    time.sleep(0.3)
    app.d.key("ctrl+a")
    app.d.type(path)
    time.sleep(0.2)
    app.d.key("Return")
    return wid


def page_acc(app):
    """The page display: the largest text area of the main window."""
    def look():
        best, area = None, -1
        for acc in app.find_all(role="label", window=MAIN) + app.find_all(role="text", window=MAIN):
            x, y, w, h = app.d.a11y.rect(acc)
            if w * h > area:
                best, area = acc, w * h
        return best
    return wait_for(look, 10, "the page display")


def text_point(app, needle, occurrence=0, scroll=True):
    """Screen point in the middle of the first letters of needle on the page, for a click; the page is rolled
    with the wheel until that point is in view."""
    eyes = app.d.a11y
    for _ in range(60):
        acc = page_acc(app)
        text = eyes.text(acc)
        at = -1
        for _ in range(occurrence + 1):
            at = text.find(needle, at + 1)
        check(at >= 0, f"{needle!r} is not on the page")
        e = acc.get_text_iface().get_character_extents(at + min(2, len(needle) - 1), eyes.Atspi.CoordType.SCREEN)
        x, y = e.x + max(1, e.width // 2), e.y + max(1, e.height // 2)
        px, py, pw, ph = eyes.rect(acc)
        if py + 4 <= y <= py + ph - 20 or not scroll:
            return x, y
        app.d.wheel(px + pw // 2, py + ph // 2, 2 if y < py else -2)
        time.sleep(0.2)
    raise Failure(f"could not roll {needle!r} into view")


def main_window(app):
    return app.window(MAIN)
