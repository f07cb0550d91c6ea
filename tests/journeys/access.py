#!/usr/bin/python3
"""The real tarnbrook as assistive technology sees it, through AT-SPI (pyatspi, the library screen readers use).

    access.py --app build/app/tarnbrook [--artifacts DIR]

Walks the accessibility tree of the main window and of every dialog it opens (Qt's own print dialog and Printer
Properties, the picture conversion and View BLOBs windows of advanced mode, the question and error boxes among them)
and fails on a control without a name, or with a name of signs only; works those dialogs by the keys alone; follows
a link of the page through AT-SPI alone; checks that the find count and the node shown are told.
Then the window's size on a 1366x768 and a 1920x1080 screen and at the scale factors 1.5 and 2: never larger than
the screen, 80 columns of the page in view, and at least 25 lines on the small laptop screen.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tbdrive import MAIN, App, Desktop, Failure, check, choose_file, page_acc, wait_for  # noqa: E402

import pyatspi  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
CORPUS = os.path.normpath(os.path.join(REPO, "..", "..", "shared", "corpus", "guides"))
if not os.path.isdir(CORPUS):
    CORPUS = os.path.normpath(os.path.join(REPO, "..", "shared", "corpus", "guides"))

# The roles a person works: each needs a name a screen reader can say.
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_LIST,
    pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_SLIDER, pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM,
    pyatspi.ROLE_RADIO_MENU_ITEM, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_LINK,
}


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def top_windows(pid, title_re):
    """The program's windows in view whose title matches (a box may carry its owner's title)."""
    app = wait_for(lambda: application(pid), 30, "the program on the accessibility bus")

    def look():
        found = []
        for w in app:
            try:
                if w is not None and re.search(title_re, w.name or "") and \
                        w.getState().contains(pyatspi.STATE_SHOWING):
                    found.append(w)
            except Exception:
                continue
        return found
    return wait_for(look, 30, f"the window {title_re!r} on the accessibility bus")


def labelled(acc, role):
    """A control named another way than by its name: Qt on Linux reads a drop-down list by its value, so one with
    no value yet is known by its label (the labelled-by relation) or its description."""
    try:
        for rel in acc.getRelationSet():
            if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY and rel.getNTargets() and \
                    (rel.getTarget(0).name or "").strip():
                return True
        return role == pyatspi.ROLE_COMBO_BOX and bool((acc.description or "").strip())
    except Exception:
        return False


def unnamed_controls(window):
    """Controls in view (and every item of the menu bar's menus) that have no name, or one of signs only: their
    paths."""
    found = []

    def walk(node, path, in_menu, depth):
        if depth > 40:
            return
        for child in node:
            if child is None:
                continue
            try:
                role = child.getRole()
                name = (child.name or "").strip()
                showing = child.getState().contains(pyatspi.STATE_SHOWING)
            except Exception:
                continue
            menu = in_menu or role in (pyatspi.ROLE_MENU_BAR, pyatspi.ROLE_MENU)
            if not showing and not menu:
                continue
            here = f"{path} > {child.getRoleName()} {name!r}"
            if role in CONTROLS and not name and not labelled(child, role):
                found.append(here)
            # A name of signs only ("...", "<<") says nothing read aloud; a link reads as its text on the page.
            elif role in CONTROLS and role != pyatspi.ROLE_LINK and name and not any(c.isalnum() for c in name):
                found.append(here + " (signs only)")
            walk(child, here, menu, depth + 1)
    walk(window, window.name, False, 0)
    return found


def tab_to(app, window, name, role, key="Tab", tries=40):
    """Tab (or another key) until the control of that window with that name (a regular expression, whole) has
    the keyboard focus; returns it. Fails when it never does."""
    d = app.d
    for _ in range(tries):
        for acc in app.find_all(name=name, role=role, window=window):
            acc.clear_cache()  # the state as it is now, not as the client saw it last
            if d.a11y.state(acc, "FOCUSED"):
                return acc
        d.key(key)
        time.sleep(0.15)
    raise Failure(f"{key} never reached {name!r} ({role}) in {window!r}")


def checked(app, window, name, role="radio button"):
    acc = app.find(name, role, window=window)
    acc.clear_cache()
    return app.d.a11y.state(acc, "CHECKED")


class Run:
    def __init__(self, args, size="1366x768", env=None, argv=(), prepare=None):
        self.args = args
        self.d = Desktop(size)
        if prepare:
            prepare(self.d)
        self.app = App(self.d, args.app, argv, env=env)
        self.main = self.app.window(MAIN)
        wait_for(lambda: self.d.a11y.app(self.app.pid), 60, "the program on the accessibility bus")
        self.d.activate(self.main)
        time.sleep(0.5)
        self.problems = []

    def walk(self, title_re, what):
        missing = [m for w in top_windows(self.app.pid, title_re) for m in unnamed_controls(w)]
        print(f"  {what}: {len(missing)} unnamed", flush=True)
        self.problems += [f"{what}: {m}" for m in missing]

    def dialog(self, what, title_re, open_keys=None, press=None, close_keys=("Escape",)):
        """Opens a dialog by keys (or a button), walks it, closes it with Esc."""
        self.app.assert_healthy(f"before {what}")
        self.d.activate(self.main)
        if press:
            self.app.press(press)
        else:
            self.d.key(*open_keys)
        wid = self.app.window(title_re)
        time.sleep(0.4)
        self.walk(title_re, what)
        self.d.activate(wid)
        self.d.key(*close_keys)
        self.app.no_window(title_re)

    def close(self):
        self.app.quit()
        self.d.close()


def page_links(app):
    page = page_acc(app)
    pane = wait_for(lambda: next((c for c in page if c is not None and c.name == "Links of the page"), None), 10,
                    "the page's links on the accessibility bus")
    return page, [c for c in pane if c is not None]


def trees(args):
    r = Run(args)
    app, d = r.app, r.d
    try:
        wait_for(lambda: "Tarnbrook Help" in d.a11y.text(page_acc(app)), 20, "the built-in help")

        print("the page: its name, its links, following one through AT-SPI", flush=True)
        page, links = page_links(app)
        check(re.search(r"\bMAIN\b", page.name or ""), f"the page's name does not tell the node: {page.name!r}")
        names = [l.name for l in links]
        check("Contents" in names, f"the page's links are {names}")
        link = links[names.index("Contents")]
        check(link.getRole() == pyatspi.ROLE_LINK, f"a link has the role {link.getRoleName()}")
        action = link.queryAction()
        check(action.nActions >= 1 and action.getName(0) == "follow", "a link's action is not 'follow'")
        action.doAction(0)
        wait_for(lambda: re.search(r"\bCONTENTS\b", page_acc(app).name or ""), 10,
                 "the page to show CONTENTS after the link's action")
        check("Opening a Guide" in d.a11y.text(page_acc(app)), "the followed link did not show the contents")

        print("the find count is told through the find box", flush=True)
        d.activate(r.main)
        d.key("ctrl+f")
        d.type("Guide")
        time.sleep(0.5)
        find = wait_for(lambda: next(iter(app.find_all(role="text", name="Find", window=MAIN)), None), 10,
                        "the find box named Find")
        check(re.fullmatch(r"\d+ of \d+|\d+ hits?", find.get_description() or ""),
              f"the find box's description is {find.get_description()!r}, not the count")

        print("the main window, with the find bar, nodes panel and search shown", flush=True)
        d.key("F9")
        d.key("ctrl+shift+f")
        time.sleep(0.3)
        d.type("guide")
        d.key("Return")
        time.sleep(0.8)
        search = next(iter(app.find_all(name="Search words", role="text")), None)
        check(search is not None and re.search(r"\d+ nodes?|No node", search.get_description() or ""),
              "the search's count is not told through its words box")
        r.walk(MAIN, "main window")
        d.key("Escape")
        d.activate(r.main)
        d.key("F9")

        print("the dialogs", flush=True)
        r.dialog("Setup", r"^Setup$", ["ctrl+comma"])
        r.dialog("Load Guide", r"^Select Guide File to load", ["ctrl+o"])
        d.activate(r.main)
        d.key("ctrl+o")
        choose_file(app, os.path.join(CORPUS, "kounch-knloader_en.gde"), r"^Select Guide File to load")
        app.no_window(r"^Select Guide File to load")
        wait_for(lambda: "knloader" in (app.title(MAIN) or ""), 20, "the corpus Guide")
        r.dialog("Print", r"^Print$", ["ctrl+p"])
        qt_print_dialog(r)
        r.dialog("Document Properties", r"^Document Properties$", press="Edit Guide")
        r.dialog("Add Node", r"^Add New Node$", press="Add Node")
        r.dialog("Next/Prev", r"^Document Navigation Order$", press="Next/Prev")
        r.dialog("Read Order", r"^Natural Reading Order$", press="Read Order")
        r.dialog("Delete Node", r"^(Delete Node|Tarnbrook|Confirm)$", ["Delete"])
        app.press("Edit Node")
        editor = app.window(r"^(Viewing Source|Edit Node)")
        time.sleep(0.5)
        r.walk(r"^(Viewing Source|Edit Node)", "node editor")
        d.activate(editor)
        d.key("ctrl+g")
        app.window(r"^Graphics Character$")
        r.walk(r"^Graphics Character$", "graphics characters")
        d.key("Escape")
        app.no_window(r"^Graphics Character$")
        app.press("Cancel", window=r"^(Viewing Source|Edit Node)")
        app.no_window(r"^(Viewing Source|Edit Node)")
        app.assert_healthy("after the dialogs")
    finally:
        r.close()
    if r.problems:
        raise Failure("controls without a name that says what they are:\n  " + "\n  ".join(r.problems))


def qt_print_dialog(r):
    """Qt's own print dialog after the program's Print window, and its Printer Properties, by the keys alone."""
    app, d = r.app, r.d
    d.activate(r.main)
    d.key("ctrl+p")
    d.activate(app.window(r"^Print$"))
    time.sleep(0.3)
    d.key("Return")  # OK: the node shown
    app.find(r"Options >>", "push button", window=r"^Print$")
    time.sleep(0.4)
    r.walk(r"^Print$", "Qt's print dialog")
    # Options >> shows the copies and page range, then their walk.
    tab_to(app, r"^Print$", r"Options >>", "push button")
    d.key("space")
    app.find(r"Options <<", "push button", window=r"^Print$")
    time.sleep(0.4)
    r.walk(r"^Print$", "Qt's print dialog with its options")
    # Named from outside, as every window that shows: a box by the choice before it, "..." as Browse.
    app.find("Pages from", "spin button", window=r"^Print$", timeout=5)
    app.find("Browse", "push button", window=r"^Print$", timeout=5)
    tab_to(app, r"^Print$", "Properties", "push button")
    d.key("space")
    props = app.window(r"^Printer Properties$")
    time.sleep(0.4)
    r.walk(r"^Printer Properties$", "Printer Properties")
    # The arrows go from tab to tab.
    d.activate(props)
    tab_to(app, r"^Printer Properties$", "Page", "page tab")
    d.key("Right")
    tab_to(app, r"^Printer Properties$", "Job Options", "page tab", key="Right", tries=3)
    d.key("Escape")
    app.no_window(r"^Printer Properties$")
    d.key("Escape")
    app.no_window(r"^Print$")


def columns_and_lines(run):
    """(80 columns fit in the page, lines of the page in view, window rect)."""
    d, app = run.d, run.app
    page = page_acc(app)
    text = d.a11y.text(page)
    iface = page.get_text_iface()
    px, py, pw, ph = d.a11y.rect(page)
    # The page's font is monospaced: 80 of its characters and the margins (8 each side) within the page.
    at = text.index("Welcome")
    first = iface.get_character_extents(at, d.a11y.Atspi.CoordType.SCREEN)
    after = iface.get_character_extents(at + 7, d.a11y.Atspi.CoordType.SCREEN)
    column = (after.x - first.x) / 7
    return 80 * column + 16 <= pw, ph // max(1, first.height), d.geometry(run.main)


def trees_advanced(args):
    """Advanced mode: the picture windows; and the node editor's question for a link's target."""
    def prepare(d):
        os.makedirs(d.path("Tarnbrook-dev"))
        with open(d.path("Documents", "pics.gde"), "w", newline="\r\n") as f:
            f.write("@title Pictures\n@node MAIN\nA node for a picture.\n@node SECOND\nAnother node.\n")
    r = Run(args, argv=("/IMAGES",), prepare=prepare)
    app, d = r.app, r.d
    try:
        d.key("ctrl+o")
        choose_file(app, d.path("Documents", "pics.gde"), r"^Select Guide File to load")
        app.no_window(r"^Select Guide File to load")
        wait_for(lambda: "pics.gde" in (app.title(MAIN) or ""), 20, "the Guide")
        r.walk(MAIN, "main window, advanced mode")
        r.dialog("Import Image", r"^Import Image into Document$", press="Import Image")
        pictures(r)
        # A picture is no Guide.
        d.activate(r.main)
        d.key("ctrl+o")
        choose_file(app, d.path("Documents", "photo.png"), r"^Select Guide File to load")
        # First the question whether to save the Guide with its new picture: Alt+D, its Discard.
        ask = app.window(r"^Tarnbrook$")
        time.sleep(0.3)
        r.walk(r"^Tarnbrook$", "the question to save changes")
        d.activate(ask)
        d.key("alt+d")
        # Then the error, in a box that carries the main window's title.
        wait_for(lambda: len(app.windows()) == 2, 20, "the error box")
        time.sleep(0.3)
        r.walk(MAIN, "main window and the error box")
        box = next(wid for wid, _ in app.windows() if wid != r.main)
        d.activate(box)
        d.key("Return")
        wait_for(lambda: len(app.windows()) == 1, 20, "Enter to close the error box")
        app.press("Edit Node")
        editor = app.window(r"^(Viewing Source|Edit Node)")
        d.activate(editor)
        d.click(*app.center(max(app.find_all(role="text", window=r"^(Viewing Source|Edit Node)"),
                                key=lambda a: d.a11y.rect(a)[2] * d.a11y.rect(a)[3])))
        d.key("ctrl+End", "shift+Home", "ctrl+a")
        app.window(r"^Make Anchor")
        r.walk(r"^Make Anchor", "Make Anchor")
        d.key("Escape")
        app.no_window(r"^Make Anchor")
        app.press("Cancel", window=r"^(Viewing Source|Edit Node)")
        app.assert_healthy("after the advanced dialogs")
    finally:
        r.close()
    if r.problems:
        raise Failure("controls without a name that says what they are:\n  " + "\n  ".join(r.problems))


def pictures(r):
    """A picture imported through the conversion window, then the list of the Guide's pictures (View BLOBs):
    both walked and worked by the keys alone."""
    app, d = r.app, r.d
    png = d.path("Documents", "photo.png")
    subprocess.run(["convert", "-size", "320x200", "gradient:red-blue", png], check=True)
    imp = r"^Import Image into Document$"
    conv = r"^Convert Picture$"
    d.activate(r.main)
    app.press("Import Image")
    d.activate(app.window(imp))
    d.key("alt+b")
    choose_file(app, png, r"^Import Picture into Guide")
    name_box = app.find("Image Name", "text", window=imp)
    wait_for(lambda: d.a11y.text(name_box), 20, "a proposed picture name")
    tab_to(app, imp, "ZX", "push button")
    d.key("space")
    wid = app.window(conv)
    time.sleep(0.5)
    r.walk(conv, "Convert Picture")
    # Tab to the zoom and the target, the arrows to choose, Enter for OK.
    d.activate(wid)
    tab_to(app, conv, "x1", "radio button")
    d.key("Right")
    wait_for(lambda: checked(app, conv, "x2"), 5, "Right to choose the zoom x2")
    first = app.find_all(role="radio button", window=conv)[4]
    target = first.get_name()
    tab_to(app, conv, re.escape(target), "radio button")
    d.key("Down")
    wait_for(lambda: not checked(app, conv, re.escape(target)), 5, "Down to choose another target resolution")
    d.key("Return")
    app.no_window(conv)
    d.activate(app.window(imp))
    d.key("Return")
    app.no_window(imp)
    wait_for(lambda: d.a11y.state(app.find("View BLOBs", "push button", window=MAIN), "ENABLED") or
             app.find("View BLOBs", "push button", window=MAIN).clear_cache(), 10, "View BLOBs to be enabled")

    blobs = r"^Imported BLOBs$"
    d.activate(r.main)
    tab_to(app, MAIN, "View BLOBs", "push button", key="shift+Tab", tries=60)
    d.key("Return")
    wid = app.window(blobs)
    time.sleep(0.4)
    r.walk(blobs, "View BLOBs")
    # The list has the focus: an arrow picks the row, F2 edits its picture, Delete asks, Esc keeps the row.
    d.activate(wid)
    d.key("Home")
    d.key("F2")
    d.activate(app.window(imp))
    d.key("Escape")
    app.no_window(imp)
    d.activate(wid)
    d.key("Delete")
    q = app.window(r"^Confirm$")
    r.walk(r"^Confirm$", "the question before deleting a picture")
    d.activate(q)
    d.key("Escape")
    app.no_window(r"^Confirm$")
    check(app.find_all(role="list item", window=blobs), "Esc on the question deleted the picture")
    d.activate(wid)
    d.key("Escape")
    app.no_window(blobs)


SIZES = {"1366x768:1": 25, "1920x1080:1": 25, "1920x1080:1.5": 25, "1920x1080:2": 20}


def size(args, case):
    """One screen size and scale factor: the window wholly on the screen, 80 columns, enough lines."""
    screen, scale = case.split(":")
    min_lines = SIZES[case]
    r = Run(args, screen, {"QT_SCALE_FACTOR": scale} if scale != "1" else None)
    try:
        wait_for(lambda: "Tarnbrook Help" in r.d.a11y.text(page_acc(r.app)), 20, "the built-in help")
        time.sleep(0.5)
        fits, lines, (x, y, w, h) = columns_and_lines(r)
        sw, sh = (int(v) for v in screen.split("x"))
        print(f"  {screen} at scale {scale}: window {w}x{h} at {x},{y} (device pixels); 80 columns in view: "
              f"{fits}; {lines} lines in view", flush=True)
        r.d.screenshot(os.path.join(args.artifacts, f"size-{screen}-x{scale}.png"))
        failures = []
        if not fits:
            failures.append("the 80th column is not in view")
        if x < 0 or y < 0 or x + w > sw or y + h > sh:
            failures.append(f"the window {w}x{h} at {x},{y} is not wholly on the {screen} screen")
        if lines < min_lines:
            failures.append(f"only {lines} lines of the page in view (want {min_lines})")
        # A dialog opens on its owner and wholly on the screen.
        r.d.activate(r.main)
        r.d.key("ctrl+comma")
        sx, sy, sw2, sh2 = r.d.geometry(r.app.window(r"^Setup$"))
        print(f"  Setup: {sw2}x{sh2} at {sx},{sy}", flush=True)
        if sx < 0 or sy < 0 or sx + sw2 > sw or sy + sh2 > sh:
            failures.append(f"the Setup window {sw2}x{sh2} at {sx},{sy} is not wholly on the screen")
        if not (sx < x + w and x < sx + sw2 and sy < y + h and y < sy + sh2):
            failures.append("the Setup window does not open on the main window")
        r.d.key("Escape")
        check(not failures, "; ".join(failures))
    finally:
        r.close()


TESTS = {"trees": trees, "trees-advanced": trees_advanced, **{"size:" + case: (lambda a, c=case: size(a, c)) for case in SIZES}}


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", default=os.path.join(REPO, "build", "app", "tarnbrook"))
    ap.add_argument("--artifacts", default=os.path.join(REPO, "build", "access"))
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    args.app = os.path.abspath(args.app)
    os.makedirs(args.artifacts, exist_ok=True)
    names = args.names or list(TESTS)
    if len(names) > 1:
        # One process per test: the accessibility client binds to the session bus of its first desktop.
        failed = [n for n in names if subprocess.run(
            [sys.executable, os.path.abspath(__file__), "--app", args.app, "--artifacts", args.artifacts, n]).returncode]
        print("access: " + ("all passed" if not failed else "failed: " + " ".join(failed)), flush=True)
        return 1 if failed else 0
    name = names[0]
    start = time.monotonic()
    print(f"access {name}", flush=True)
    try:
        TESTS[name](args)
    except Failure as e:
        print(f"FAILED {name}: {e}", flush=True)
        return 1
    print(f"access {name}: passed in {time.monotonic() - start:.0f} s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
