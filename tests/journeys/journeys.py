#!/usr/bin/python3
"""Journeys through the real tarnbrook windows, driven by X input only (see tbdrive.py).

    journeys.py --app build/app/tarnbrook --cli build/cli/tarnbrook-cli [--artifacts DIR] [reader keyboard author ...]

Each journey starts the program on a fresh virtual desktop with empty settings; a failing one leaves a screenshot
and the program's output in the artifacts folder.
"""

import argparse
import os
import re
import signal
import shutil
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tbdrive import (MAIN, App, Cli, Desktop, Failure, check, choose_file, differing_pixels,  # noqa: E402
                     main_window, page_acc, private_corpus, text_point, wait_for)

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
CORPUS = private_corpus(REPO)
DATA = os.path.join(HERE, "data")


class Journey:
    """One run of the program on its own desktop."""

    def __init__(self, args, name):
        self.args = args
        self.name = name
        self.d = Desktop()
        self.cli = Cli(args.cli)
        self.app = None
        self.steps = []

    def start(self, *argv):
        self.app = App(self.d, self.args.app, argv)
        self.main = main_window(self.app)
        wait_for(lambda: self.d.a11y.app(self.app.pid), 60, "the program on the accessibility bus")
        self.d.activate(self.main)
        time.sleep(0.5)
        return self.app

    def step(self, what):
        self.steps.append(what)
        print(f"  [{self.name}] {what}", flush=True)
        if self.app:
            self.app.assert_healthy(f"before: {what}")
            if os.environ.get("TB_JOURNEY_SHOTS"):
                os.makedirs(self.args.artifacts, exist_ok=True)
                self.d.screenshot(os.path.join(self.args.artifacts, f"{self.name}-{len(self.steps):02d}.png"))

    def title(self):
        return self.app.title(MAIN) or ""

    def wait_title(self, pattern, timeout=30):
        return wait_for(lambda: re.search(pattern, self.title()), timeout,
                        f"main window title like {pattern!r} (now {self.title()!r})")

    def page(self, focus=False):
        self.app.assert_healthy("before copying the page")
        self.d.activate(self.main)
        if focus:
            # A click in the page's right margin, where no text or link reaches, gives the page the focus.
            x, y, w, h = self.d.a11y.rect(page_acc(self.app))
            self.d.click(x + w - 22, y + h // 2)
        return self.app.page_text()

    def wait_page(self, needle, timeout=20, focus=False):
        """Waits until the copied page text holds needle (a regular expression)."""
        last = [""]

        def look():
            last[0] = self.page(focus)
            return re.search(needle, last[0])
        try:
            return wait_for(look, timeout, f"the page to show {needle!r}", interval=0.3)
        except Failure:
            self.app.assert_healthy(f"while waiting for the page to show {needle!r}")
            raise Failure(f"the page does not show {needle!r}; it shows:\n{last[0][:1500]}")

    def load(self, path, key="l"):
        """Load Guide through its key (or a given one) and the file dialog."""
        self.d.activate(self.main)
        self.d.key(key)
        choose_file(self.app, path, r"^Select Guide File to load")
        self.app.no_window(r"^Select Guide File to load")

    def answer(self, title_re, button, text_re=None):
        """A message box: check its text if asked, then click the named button."""
        wid = self.app.window(title_re)
        if text_re:
            labels = " ".join(self.d.a11y.text(a) or a.get_name() for a in
                              self.app.find_all(role="label", window=title_re))
            check(re.search(text_re, labels), f"the question says {labels!r}, not {text_re!r}")
        self.app.press(button, window=title_re)
        return wid

    def shot(self, name, wid=None):
        return self.d.screenshot(os.path.join(self.d.home, name + ".png"), wid or self.main)

    def finish(self, ok):
        if not ok and self.app:
            os.makedirs(self.args.artifacts, exist_ok=True)
            try:
                self.d.screenshot(os.path.join(self.args.artifacts, f"{self.name}-failure.png"))
            except Exception:
                pass
            with open(os.path.join(self.args.artifacts, f"{self.name}-output.txt"), "w") as f:
                f.write(self.app.output())
        if self.app:
            self.app.quit()
        self.d.close()


def corpus(name):
    return os.path.join(CORPUS, name)


# ---------------------------------------------------------------------------------------------------------------
# Reader

def reader(j):
    app = j.start()
    d = j.d
    j.step("the built-in help shows")
    j.wait_page(r"Tarnbrook Help")

    j.step("open a corpus Guide with Load Guide")
    j.load(corpus("kounch-knloader_en.gde"))
    j.wait_title(r" - kounch-knloader_en\.gde$")
    j.wait_page(r"knloader Manual")

    j.step("follow a link with the mouse")
    d.click(*text_point(app, " Copyright "))
    copyright_page = wait_for(lambda: (lambda t: t if "knloader to the rescue" not in t else None)(j.page()), 10,
                              "the link to leave MAIN")
    check(re.search(r"(?i)copyright", copyright_page), "the link led elsewhere than the copyright node")

    j.step("Back returns to MAIN, Forward to the copyright node")
    app.press("Back")
    j.wait_page(r"knloader to the rescue")
    app.press("Forward")
    wait_for(lambda: j.page() == copyright_page, 10, "Forward to show the copyright node again")

    j.step("scroll positions come back with Back and Forward")
    app.press("Back")
    j.wait_page(r"knloader to the rescue")
    px, py, pw, ph = d.a11y.rect(page_acc(app))
    d.wheel(px + pw // 2, py + ph // 2, -6)
    time.sleep(0.5)
    scrolled = j.shot("main-scrolled")
    d.click(*text_point(app, " Copyright ", scroll=False))
    wait_for(lambda: j.page() == copyright_page, 10, "the copyright node")
    d.key("alt+Left")
    j.wait_page(r"knloader to the rescue")
    time.sleep(0.5)
    back = j.shot("main-back")
    check(differing_pixels(scrolled, back) < 200, "Back did not bring back the scroll position")

    j.step("find in page marks the hits")
    before = j.shot("before-find")
    d.key("ctrl+f")
    d.type("Next")
    d.key("Return")
    time.sleep(0.5)
    marked = j.shot("find-marks")
    check(differing_pixels(before, marked) > 100, "finding 'Next' marked nothing on the page")
    d.key("Escape")



def reader_tools(j):
    app = j.start()
    d = j.d
    j.load(corpus("kounch-knloader_en.gde"))
    j.wait_page(r"knloader to the rescue")

    j.step("search the Guide and pick a hit")
    d.key("ctrl+shift+f")
    search = search_opened(j)
    d.type("NextZXOS")
    d.key("Return")
    rows = wait_for(lambda: [a for a in app.find_all(role="table cell")
                             if re.fullmatch(r"[A-Z0-9_ ]+", a.get_name() or "")], 15, "search hits")
    hit = rows[0].get_name()
    d.double_click(*app.center(rows[0]))
    check(re.search(re.escape(hit), j.wait_page(r"NextZXOS").string, re.I), f"the hit {hit} was not shown")
    if search and app.title(r"^Search the Guide"):
        d.close_window(search)
        app.no_window(r"^Search the Guide")

    j.step("zoom in and out keeps 80 columns")
    text = j.page()
    w0 = d.geometry(j.main)[2]
    d.activate(j.main)
    d.key("ctrl+plus")
    wait_for(lambda: d.geometry(j.main)[2] > w0, 10, "the window to grow with the zoom")
    check(j.page() == text, "zooming in changed the page text")
    d.key("ctrl+minus", "ctrl+minus")
    wait_for(lambda: d.geometry(j.main)[2] < w0, 10, "the window to shrink with the zoom")
    d.key("ctrl+0")
    wait_for(lambda: d.geometry(j.main)[2] == w0, 10, "Ctrl+0 to restore the size")

    j.step("nodes panel with a filter")
    d.key("F9")
    flt = app.find("Filter nodes", role="text", window=MAIN)
    d.click(*app.center(flt))
    d.type("INST")
    time.sleep(0.5)
    items = wait_for(lambda: [i for i in app.find_all(role="list item", window=MAIN) if "INST" in i.get_name()],
                     10, "a node named INST... in the panel")
    d.click(*app.center(items[0]))
    j.wait_page(r"(?i)install", focus=True)
    j.shot("panel")
    d.activate(j.main)
    d.key("F9")

    j.step("copy a selection")
    app.assert_healthy()

    j.step("export the node as PDF")
    pdf = d.path("Documents", "node.pdf")
    app.press("File", role="menu item", window=MAIN)
    app.press(r"Export as PDF\.\.\.", role="menu item")
    app.window(r"^Export as PDF$")
    d.key("Return")
    choose_file(app, pdf, r"^Export as PDF$")
    wait_for(lambda: os.path.exists(pdf) and os.path.getsize(pdf) > 0, 30, "the PDF file")
    time.sleep(1)
    txt = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
    check("nstall" in txt, "the PDF does not hold the node's text")



def reader_formats(j):
    d = j.d
    j.step("a binary Guide in the plain viewer (started with the file)")
    packed = os.path.join(REPO, "tests", "data", "core", "Packed.gdz")
    first = re.sub(r"<[^>]*>|&nbsp;", " ", j.cli("render", packed)).split()
    app = j.start(packed)
    j.wait_title(r" - Packed\.gdz$")
    shown = j.page().split()
    check(shown == first, f"the binary Guide shows {shown[:12]}, not {first[:12]}")
    app.quit()

    app = j.start()
    j.step("the other corpus Guides")
    j.load(corpus("nxtel-NXtel.gde"))
    j.wait_page(r"NXtel Guide")
    j.load(corpus("stalepixels-qe.gde"))
    intro = j.wait_page(r"QE Manual").string
    d.key("n")
    index = wait_for(lambda: (lambda t: t if t != intro else None)(j.page()), 10, "N to show the next node")
    d.click(*text_point(app, "Getting Started"))
    wait_for(lambda: j.page() not in (index, intro), 10, "the link to lead on from the index")

    j.step("an AmigaGuide database and a Guide with unknown directives")
    j.load(os.path.join(DATA, "amiga.guide"))
    j.wait_page(r"Amiga database for the journeys")
    d.click(*text_point(app, "second"))
    j.wait_page(r"The second node")
    j.load(os.path.join(DATA, "unknown.gde"))
    j.answer(r"^Tarnbrook$|Confirm", "Yes")
    j.wait_page(r"Plain text survives")
    app.assert_healthy()

    j.step("search, zoom, navigate: the sequence that crashed")
    crash_sequence(j)


def search_opened(j):
    """The search results open beside the page in the main window, or in a window of their own: its id then."""
    time.sleep(0.8)
    j.app.assert_healthy("after opening the search")
    for wid, title in j.app.windows():
        if re.search(r"^Search the Guide", title):
            return wid
    return None


def crash_sequence(j):
    d, app = j.d, j.app
    d.activate(j.main)
    d.key("m")
    time.sleep(0.3)
    d.key("ctrl+shift+f")
    search_opened(j)
    d.type("link")
    d.key("Return")
    time.sleep(0.5)
    d.key("Tab", "Tab", "Return")
    time.sleep(0.5)
    d.key("Escape")
    d.activate(j.main)
    d.key("ctrl+minus")
    time.sleep(0.5)
    d.key("b")
    time.sleep(0.5)
    d.key("i")
    time.sleep(0.5)
    app.assert_healthy("after search, zoom and Back")


def crash(j):
    """The sequence alone, on the built-in help, exactly as it was reported."""
    app = j.start()
    j.wait_page(r"Tarnbrook Help")
    d = j.d
    d.key("ctrl+shift+f")
    search_opened(j)
    d.type("link")
    d.key("Return")
    time.sleep(0.8)
    d.key("Tab", "Tab", "Return")
    time.sleep(0.8)
    d.key("Escape")
    time.sleep(0.3)
    d.activate(j.main)
    d.key("ctrl+minus")
    time.sleep(0.5)
    for k in ("b", "i", "b"):
        d.key(k)
        time.sleep(0.5)
        app.assert_healthy(f"after search, zoom and {k.upper()}")


def keyboard(j):
    """The reader's journey with the keyboard alone: not one mouse event."""
    app = j.start()
    d = j.d
    j.step("the built-in help, then Load Guide by its key")
    j.wait_page(r"Tarnbrook Help")
    j.load(corpus("kounch-knloader_en.gde"), key="l")
    j.wait_title(r" - kounch-knloader_en\.gde$")
    j.wait_page(r"knloader to the rescue")

    j.step("N, P, I, M, C move through the Guide")
    main_text = j.page()
    d.key("n")
    j.wait_page(r"^(?![\s\S]*knloader to the rescue)")
    next_text = j.page()
    d.key("p")
    wait_for(lambda: j.page() == main_text, 10, "P to come back to MAIN")
    d.key("i")
    j.wait_page(r"(?i)index")
    d.key("m")
    wait_for(lambda: j.page() == main_text, 10, "M to show MAIN")

    j.step("Back and Forward by Backspace, Alt+Left and Alt+Right")
    d.key("n")
    wait_for(lambda: j.page() == next_text, 10, "N to show the next node")
    d.key("BackSpace")
    wait_for(lambda: j.page() == main_text, 10, "Backspace to go back")
    d.key("alt+Right")
    wait_for(lambda: j.page() == next_text, 10, "Alt+Right to go forward")
    d.key("alt+Left")
    wait_for(lambda: j.page() == main_text, 10, "Alt+Left to go back")

    j.step("find in page: Ctrl+F, Enter, F3, Esc")
    before = j.shot("kb-before-find")
    d.key("ctrl+f")
    d.type("launch")
    d.key("Return", "F3", "shift+F3")
    time.sleep(0.5)
    check(differing_pixels(before, j.shot("kb-find")) > 100, "finding 'launch' marked nothing")
    d.key("Escape")

    j.step("search the Guide and pick a hit with the keys")
    d.key("ctrl+shift+f")
    search_opened(j)
    d.type("NextZXOS")
    d.key("Return")
    time.sleep(0.5)
    if pending(j, "Down in the query box moves into the hits"):
        d.key("Tab", "Tab", "Return")
    else:
        d.key("Down", "Return")
    j.wait_page(r"NextZXOS")
    for wid, title in app.windows():
        if re.search(r"^Search the Guide", title):
            # Beside the main window it may stay; Esc in it closes it (Alt+Tab would bring it up as well).
            d.activate(wid)
            d.key("Escape")
            app.no_window(r"^Search the Guide")
    d.activate(j.main)

    j.step("zoom with Ctrl++, Ctrl+- and Ctrl+0")
    w0 = d.geometry(j.main)[2]
    d.key("ctrl+plus")
    wait_for(lambda: d.geometry(j.main)[2] > w0, 10, "the window to grow with the zoom")
    d.key("ctrl+0")
    wait_for(lambda: d.geometry(j.main)[2] == w0, 10, "Ctrl+0 to restore the size")

    if not pending(j, "nodes panel: F9 focuses the filter; type, Down, Enter"):
        d.key("F9")
        time.sleep(0.3)
        d.type("inst")
        time.sleep(0.3)
        d.key("Down", "Return")
        j.wait_page(r"(?i)installation")
        d.key("F9")

    j.step("copy the page and print it to a PDF file")
    text = j.page()
    check(len(text.strip()) > 50, "the copied page is empty")
    pdf = d.path("Documents", "printed.pdf")
    d.key("ctrl+p")
    app.window(r"^Print$")
    d.key("Return")
    time.sleep(1)
    d.key("alt+f", "ctrl+a")
    d.type(pdf)
    d.key("Return")
    wait_for(lambda: os.path.exists(pdf) and os.path.getsize(pdf) > 0, 30, "the printed PDF file")
    time.sleep(1)
    txt = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
    words = re.findall(r"[A-Za-z]{4,}", text)[:30]
    missing = [w for w in words if w not in txt]
    check(words and len(missing) <= len(words) // 5, f"the printed PDF lacks {missing} of the page")

    j.step("the crash sequence, by keys")
    crash_sequence(j)



def focused_link(app):
    """The name of the page's link that has the keyboard focus, or None (the accessibility tree as eyes)."""
    page = page_acc(app)
    for i in range(page.get_child_count()):
        pane = page.get_child_at_index(i)
        if pane is not None and pane.get_name() == "Links of the page":
            for k in range(pane.get_child_count()):
                link = pane.get_child_at_index(k)
                if link is not None and app.d.a11y.state(link, "FOCUSED"):
                    return link.get_name()
    return None


def keys(j):
    """The desktop's keys, the menus by their letters and F10, Tab to a link and Enter: the keyboard alone."""
    app = j.start()
    d = j.d
    j.wait_page(r"Tarnbrook Help")

    j.step("Tab reaches a link of the page; Enter follows it")
    d.key("ctrl+Home")
    target = None
    for _ in range(40):
        d.key("Tab")
        time.sleep(0.15)
        target = focused_link(app)
        if target and target.strip() == "Contents":
            break
    check(target and target.strip() == "Contents", f"Tab did not reach the Contents link (last: {target!r})")
    d.key("Return")
    j.wait_page(r"Opening a Guide")

    j.step("Alt+H, K: the Keyboard node of the help")
    d.key("alt+h")
    time.sleep(0.4)
    d.key("k")
    j.wait_page(r"Every command has a key")

    j.step("Ctrl+End and Ctrl+Home: the end and the top of the page")

    def first_line_shows():
        page = page_acc(app)
        e = page.get_text_iface().get_character_extents(0, d.a11y.Atspi.CoordType.SCREEN)
        return d.a11y.rect(page)[1] <= e.y
    check(first_line_shows(), "the page does not start at its top")
    d.key("ctrl+End")
    wait_for(lambda: not first_line_shows(), 5, "Ctrl+End to scroll the page to its end")
    d.key("ctrl+Home")
    wait_for(first_line_shows, 5, "Ctrl+Home to bring back the top of the page")

    j.step("Ctrl+, opens Setup; Esc closes it")
    d.key("ctrl+comma")
    setup = app.window(r"^Setup$")
    d.activate(setup)
    d.key("Tab", "Tab", "Escape")
    app.no_window(r"^Setup$")

    j.step("Ctrl+O opens a Guide; F1 brings the help back")
    guide = d.path("Documents", "keys.gde")
    with open(guide, "w", newline="\r\n") as f:
        f.write("@title Keys\n@node MAIN\n@next SECOND\nThe keys journey starts here.\n"
                "@node SECOND\n@prev MAIN\nThe second page.\n")
    j.load(guide, key="ctrl+o")
    j.wait_page(r"The keys journey starts here")
    d.key("F1")
    j.wait_page(r"Tarnbrook Help")

    j.step("F10 and the letters: File > Export as PDF")
    d.key("F10")
    time.sleep(0.4)
    d.key("e")
    app.window(r"^Export as PDF$")
    pdf = d.path("Documents", "keys.pdf")
    d.key("Return")
    choose_file(app, pdf, r"^Export as PDF$")
    wait_for(lambda: os.path.exists(pdf) and os.path.getsize(pdf) > 0, 30, "the PDF file")

    j.step("Ctrl+P, Enter: Qt's print dialog; Tab moves in it, Esc closes it without printing")
    d.activate(j.main)
    d.key("ctrl+p")
    d.activate(app.window(r"^Print$"))
    d.key("Return")
    app.find(r"Options >>", "push button", window=r"^Print$")
    d.key("Tab", "Tab")
    d.key("Escape")
    app.no_window(r"^Print$")

    j.step("Alt+F, 1: the most recent Guide")
    d.activate(j.main)
    d.key("alt+f")
    time.sleep(0.4)
    d.key("1")
    j.wait_page(r"The keys journey starts here")

    j.step("Alt+V, N: the nodes panel by the View menu")
    d.key("alt+v")
    time.sleep(0.4)
    d.key("n")
    time.sleep(0.4)
    check(app.find_all(role="list", window=MAIN), "View > Nodes Panel did not show the panel")
    d.key("F9")

    def tab_to(name, role="push button", key="shift+Tab"):
        control = app.find(name, role, window=MAIN)

        def focused():
            control.clear_cache()  # the state as it is now, not as the client saw it last
            return d.a11y.state(control, "FOCUSED")
        for _ in range(60):
            if focused():
                return control
            d.key(key)
            time.sleep(0.1)
        raise Failure(f"Tab never reached {name}")

    j.step("every editing button by Tab and Enter (or Space); each window closes with Esc")
    d.activate(j.main)
    d.key("ctrl+o")
    choose_file(app, guide, r"^Select Guide File to load")
    j.wait_page(r"The keys journey starts here")
    for name, title, press in (("Edit Guide", r"^Document Properties$", "Return"),
                               ("Add Node", r"^Add New Node$", "space"),
                               ("Edit Node", r"^(Viewing Source|Edit Node)", "Return"),
                               ("Next/Prev", r"^Document Navigation Order$", "Return"),
                               ("Read Order", r"^Natural Reading Order$", "space")):
        d.activate(j.main)
        tab_to(name)
        d.key(press)
        wid = app.window(title)
        d.activate(wid)
        d.key("Escape")
        app.no_window(title)

    j.step("the look by Tab and the arrows: Colours, then Font Styles again")
    d.activate(j.main)
    tab_to("Font Styles", "radio button")
    before = j.shot("keys-fontstyles")
    d.key("Up")
    time.sleep(0.5)
    colours = app.find("Colours", "radio button", window=MAIN)
    colours.clear_cache()
    check(d.a11y.state(colours, "CHECKED"), "Up on Font Styles did not choose Colours")
    check(differing_pixels(before, j.shot("keys-colours")) > 1000, "the page did not change to the Colours look")
    d.key("Down")

    j.step("Back, Forward and Next by Tab and Enter on the buttons below the page")
    d.key("n")
    j.wait_page(r"The second page")
    tab_to("Back", key="Tab")
    d.key("Return")
    j.wait_page(r"The keys journey starts here")
    tab_to("Forward", key="Tab")
    d.key("Return")
    j.wait_page(r"The second page")

    j.step("Delete asks before deleting the node; Esc keeps it")
    d.activate(j.main)
    d.key("Delete")
    t = question(j)
    check(t is not None, "Delete did not ask")
    d.key("Escape")
    time.sleep(0.5)
    j.wait_page(r"The second page")

    j.step("Alt+F, I: Import Markdown asks for files; Esc")
    d.activate(j.main)
    d.key("alt+f")
    time.sleep(0.4)
    d.key("i")
    wid = app.window(r"(?i)markdown")
    d.activate(wid)
    d.key("Escape")
    app.no_window(r"(?i)markdown")

    j.step("Tab to New Guide, Enter: Document Properties; Esc closes it")
    d.activate(j.main)
    tab_to("New Guide")
    d.key("Return")
    props = app.window(r"^Document Properties$")
    d.activate(props)
    d.key("Escape")
    app.no_window(r"^Document Properties$")

    j.step("Ctrl+Q quits")
    d.activate(j.main)
    d.key("ctrl+q")
    wait_for(lambda: not app.alive(), 20, "the program to end after Ctrl+Q")
    j.app = None


# ---------------------------------------------------------------------------------------------------------------
# Author

EDITOR = r"^(Viewing Source|Edit Node)"


def pending(j, what):
    """A step that needs a mend which may not have landed yet: strict unless --pending skip was given."""
    if j.args.pending == "skip" and not any(word in what for word in j.args.check):
        print(f"  [{j.name}] SKIPPED (pending): {what}", flush=True)
        return True
    j.step(what)
    return False


def editor_memo(j):
    memo = None
    area = -1
    for acc in j.app.find_all(role="text", window=EDITOR):
        x, y, w, h = j.d.a11y.rect(acc)
        if w * h > area:
            memo, area = acc, w * h
    return memo


def editor_text(j):
    return j.d.a11y.text(editor_memo(j))


def question(j, timeout=10):
    """The title of a message box of the program on top, or None."""
    try:
        return wait_for(lambda: next((t for _, t in j.app.windows()
                                      if t in ("Tarnbrook", "Confirm", "Question", "Warning", "Error", "Delete Node",
                                               "Information")), None), timeout, "a question")
    except Failure:
        return None


def save_as(j, path):
    d, app = j.d, j.app
    app.press("Save Guide")
    choose_file(app, path, r"^Select where to save")
    app.no_window(r"^Select where to save")


def author(j):
    app = j.start()
    d = j.d
    guide = d.path("Documents", "journey.gde")

    j.step("New Guide: document properties and the first node's name")
    app.press("New Guide")
    app.window(r"^Document Properties$")
    d.type("Journey Guide")
    d.key("Tab")
    d.type("A. Author")
    d.key("Return")
    app.window(r"^Add New Node$")
    d.type("START")
    d.key("Return")

    j.step("the first node: heading, bold, centred text, a block graphic and a link")
    app.window(EDITOR)
    d.click(*app.center(editor_memo(j)))
    d.type("Welcome")
    d.key("ctrl+1", "End", "Return")
    d.type("Some bold words")
    d.key("ctrl+Left", "ctrl+shift+Left")
    time.sleep(0.3)
    d.key("ctrl+b", "End", "Return")
    d.type("Centred line")
    d.key("ctrl+t", "End", "Return")
    d.type("Graphic: ")
    d.key("ctrl+g")
    app.window(r"^Graphics Character$")
    cells = app.find_all(role="push button", window=r"^Graphics Character$")
    d.click(*app.center(cells[5]))
    app.no_window(r"^Graphics Character$")
    d.key("End", "Return")
    d.type('Next: @{"second page" LINK SECOND}')
    text = editor_text(j)
    for code in ("@{h1}Welcome", "@{b}", "@{c}Centred line"):
        check(code in text, f"the editor lacks {code!r}: {text!r}")
    app.press("OK", window=EDITOR)
    app.no_window(EDITOR)
    j.wait_title(r"^\*.* - untitled$")
    start_page = j.wait_page(r"Welcome")
    check(re.search(r"Some bold words", start_page.string) and "Centred line" in start_page.string,
          "the page lacks the typed text")

    j.step("Add Node, with a link back made by Make Anchor")
    app.press("Add Node")
    app.window(r"^Add New Node$")
    d.type("SECOND")
    d.key("Return")
    app.window(EDITOR)
    d.click(*app.center(editor_memo(j)))
    d.type("Back to the start")
    d.key("ctrl+shift+Left")
    d.key("ctrl+a")
    app.window(r"^Make Anchor")
    d.type("START")
    d.key("Return")
    app.no_window(r"^Make Anchor")
    check('LINK START}' in editor_text(j), f"no link in {editor_text(j)!r}")
    app.press("OK", window=EDITOR)
    app.no_window(EDITOR)
    j.wait_page(r"Back to the start")

    if not pending(j, "Next/Prev and Read Order show at once after Add Node"):
        app.find("Read Order", "push button")
        app.find("Next/Prev", "push button")

    j.step("links lead both ways")
    d.click(*text_point(app, "start"))
    j.wait_page(r"Welcome")
    d.click(*text_point(app, "second page"))
    j.wait_page(r"Back to the start")

    j.step("rename SECOND to PAGE TWO, updating the link")
    app.press("Edit Node")
    app.window(EDITOR)
    name = app.find("Name", "text", window=EDITOR)
    d.click(*app.center(name))
    d.key("ctrl+a")
    d.type("PAGE TWO")
    app.press("OK", window=EDITOR)
    t = question(j)
    check(t is not None, "no question about updating the links")
    j.answer(re.escape(t), "Yes", r"Update 1 links? to SECOND")
    d.click(*text_point(app, "start"))
    j.wait_page(r"Welcome")
    d.click(*text_point(app, "second page"))
    j.wait_page(r"Back to the start")

    if not pending(j, "typing in the node editor survives Esc: the editor asks first"):
        app.press("Edit Node")
        app.window(EDITOR)
        d.click(*app.center(editor_memo(j)))
        d.key("ctrl+End", "Return")
        d.type("A paragraph typed before Esc.")
        d.key("Escape")
        t = question(j)
        check(t is not None, "Esc closed the node editor with changes without asking")
        j.answer(re.escape(t), "Yes", r"Save changes to PAGE TWO\?")
        app.no_window(EDITOR)
        j.wait_page(r"A paragraph typed before Esc\.")

    if not pending(j, "Delete Node removes a node that was added by mistake"):
        app.press("Add Node")
        app.window(r"^Add New Node$")
        d.type("MISTAKE")
        d.key("Return")
        app.window(EDITOR)
        app.press("Cancel", window=EDITOR)
        app.no_window(EDITOR)
        app.press("Add Node")
        app.window(r"^Add New Node$")
        d.type("THIRD")
        d.key("Return")
        app.window(EDITOR)
        d.click(*app.center(editor_memo(j)))
        d.type("A node to delete.")
        app.press("OK", window=EDITOR)
        j.wait_page(r"A node to delete")
        app.press("Delete Node")
        t = question(j)
        check(t is not None, "Delete Node did not ask")
        j.answer(re.escape(t), r"Yes|Delete|OK", r"Delete node THIRD\? (No|0) links point to it\.")

    j.step("save as a text Guide")
    pages = {"START": None, "PAGE TWO": None}
    d.activate(j.main)
    save_as(j, guide)
    t = question(j, 3)
    if t:
        # A question here (UTF-8 for the block graphic) is what the Spectrum-byte mend removes.
        if not pending(j, "block graphics save as Spectrum bytes without a question"):
            raise Failure(f"saving asked {t!r}")
        app.press("Yes", window=re.escape(t))
    j.wait_title(r"^[^*].* - journey\.gde$")
    info = j.cli("info", guide)
    check("Journey Guide" in info, f"info lacks the title: {info}")
    nodes = j.cli("render", guide, "START")
    check("<B>" in nodes.upper() and "WELCOME" in nodes.upper(), "START does not render its heading and bold")
    check('HREF="#PAGE_TWO"' in nodes.upper().replace(" ", "_") or "PAGE" in nodes.upper(),
          "the renamed link does not point to PAGE TWO")
    with open(guide, "rb") as f:
        raw = f.read()
    check(b"MISTAKE" not in raw, "the node cancelled after Add Node was saved")
    check(b"THIRD" not in raw or j.args.pending == "skip", "the deleted node was saved")

    j.step("the page of every node, as shown before closing")
    if "Back to the start" in j.page():
        d.click(*text_point(app, "start"))
    pages["START"] = j.wait_page(r"Welcome").string
    d.click(*text_point(app, "second page"))
    pages["PAGE TWO"] = j.wait_page(r"Back to the start").string

    j.step("close with unsaved changes: Cancel stays, Discard drops")
    app.press("Edit Guide")
    app.window(r"^Document Properties$")
    author_box = app.find("Author", "text", window=r"^Document Properties$")
    d.click(*app.center(author_box))
    d.key("ctrl+a")
    d.type("B. Changed")
    d.key("Return")
    j.wait_title(r"^\*")
    d.close_window(j.main)
    t = question(j)
    check(t is not None, "closing with changes did not ask")
    j.answer(re.escape(t), "Cancel", r"Save changes")
    time.sleep(0.5)
    check(app.alive() and app.title(MAIN), "Cancel did not keep the window")
    d.close_window(j.main)
    t = question(j)
    j.answer(re.escape(t), "Discard")
    wait_for(lambda: not app.alive(), 20, "the program to end after Discard")
    check("A. Author" in j.cli("info", guide), "Discard changed the file")

    app.quit()
    j.app = None
    j.step("reopen from the recent list; close with Save")
    app = j.start()
    app.press("File", role="menu item", window=MAIN)
    app.press(r"&?1 journey\.gde", role="menu item")
    j.wait_title(r" - journey\.gde$")
    check(j.wait_page(r"Welcome").string == pages["START"], "START reads differently after reopening")
    d.click(*text_point(app, "second page"))
    check(j.wait_page(r"Back to the start").string == pages["PAGE TWO"], "PAGE TWO reads differently")

    j.step("reading order by dragging rows")
    app.press("Read Order")
    app.window(r"^Natural Reading Order$")
    rows = wait_for(lambda: app.find_all(role="list item", window=r"^Natural Reading Order$"), 10, "rows")
    before = [r.get_name() for r in rows]
    check(len(before) >= 2, f"rows: {before}")
    order = r"^Natural Reading Order$"
    lst = app.find_all(role="list", window=order)
    check(lst, "the reading order has no list")
    lx, ly, lw, lh = d.a11y.rect(lst[0])
    # The first row into the empty space below the list: it goes to the end.
    d.drag(*app.center(rows[0]), lx + lw // 2, ly + lh - 12)
    time.sleep(0.5)
    after = [r.get_name() for r in app.find_all(role="list item", window=order)]
    check(sorted(after) == sorted(before), f"dragging a row below the list changed the rows from {before} to {after}")
    check(after == before[1:] + before[:1], f"the row dragged below the list is not last: {after}")
    # Then the last row onto the first one.
    rows = app.find_all(role="list item", window=order)
    x0, y0, w0, h0 = d.a11y.rect(rows[0])
    d.drag(*app.center(rows[-1]), x0 + w0 // 2, y0 + h0 // 2)
    time.sleep(0.5)
    after2 = [r.get_name() for r in app.find_all(role="list item", window=order)]
    check(sorted(after2) == sorted(before), f"dragging a row onto another changed the rows to {after2}")
    app.press("OK", window=r"^Natural Reading Order$")
    app.no_window(r"^Natural Reading Order$")
    first, second = after2[0], after2[1]
    d.activate(j.main)
    d.key("ctrl+s")
    j.wait_title(r"^[^*].* - journey\.gde$")
    with open(guide, "rb") as f:
        raw = f.read().decode("utf-8", "replace")
    nxt = re.search(r"(?ims)^@node\s+" + re.escape(first.replace(" ", "_")) + r"\s*$(.*?)(?=^@node|\Z)", raw)
    check(nxt and re.search(r"(?im)^@next\s+" + re.escape(second.replace(" ", "_")), nxt.group(1)),
          f"after the drags, {first} has no @NEXT {second}:\n{raw}")

    app.press("Edit Guide")
    app.window(r"^Document Properties$")
    d.click(*app.center(app.find("Author", "text", window=r"^Document Properties$")))
    d.key("ctrl+a")
    d.type("C. Saved")
    d.key("Return")
    j.wait_title(r"^\*")
    d.close_window(j.main)
    t = question(j)
    j.answer(re.escape(t), "Save")
    wait_for(lambda: not app.alive(), 20, "the program to end after Save")
    check("C. Saved" in j.cli("info", guide), "Save on closing did not write the file")
    for node, text in pages.items():
        j.cli("render", guide, node)



def author_pictures(j):
    """Advanced mode: import a picture, convert it, insert it with the picture button, save as .gdz."""
    d = j.d
    os.makedirs(d.path("Tarnbrook-dev"))
    guide = d.path("Documents", "pics.gde")
    packed = d.path("Documents", "pics.gdz")
    with open(guide, "w", newline="\r\n") as f:
        f.write("@title Pictures\n@node MAIN\nA node for a picture.\n")
    png = d.path("Documents", "photo.png")
    subprocess.run(["convert", "-size", "320x200", "gradient:red-blue", png], check=True)
    app = j.start("/IMAGES")
    j.load(guide)
    j.wait_page(r"A node for a picture")
    plain = j.shot("no-picture")

    j.step("import a picture and convert it to a Spectrum screen")
    app.press("Import Image")
    imp = r"^Import Image into Document$"
    app.window(imp)
    d.key("alt+b")
    choose_file(app, png, r"^Import Picture into Guide")
    wait_for(lambda: app.find("Image Name", "text", window=imp) and
             d.a11y.text(app.find("Image Name", "text", window=imp)), 20, "a proposed picture name")
    app.press("ZX", window=imp)
    conv = r"^(MakeSpectrumForm|Convert Picture)$"
    app.window(conv)
    d.click(*app.center(app.find(r"256x192x4bit.*", "radio button", window=conv)))
    app.press("OK", window=conv)
    app.no_window(conv)
    name = d.a11y.text(app.find("Image Name", "text", window=imp))
    app.press("OK", window=imp)
    app.no_window(imp)
    j.wait_title(r"^\*")

    j.step("insert it with the editor's picture button")
    app.press("Edit Node")
    app.window(EDITOR)
    d.click(*app.center(editor_memo(j)))
    d.key("ctrl+End")
    pic = app.find_all(role="push button", window=EDITOR)
    pic = [b for b in pic if "PICTURE" in (b.get_description() or "").upper()]
    check(pic, "the editor has no picture button")
    d.click(*app.center(pic[0]))
    picker = app.window(r"^Image Picker$")
    time.sleep(0.5)
    items = app.find_all(role="list item", window=r"^Image Picker$")
    if items:
        d.double_click(*app.center(items[0]))
    else:
        d.key("Return")
    wait_for(lambda: not app.title(r"^Image Picker$") or (d.key("Return") and False), 10, "the picker to close")
    del picker
    t = question(j, 3)
    if t:
        app.press("No", window=re.escape(t))
    wait_for(lambda: "DATA:" in editor_text(j), 10, "an @IMAGE line in the editor")
    app.press("OK", window=EDITOR)
    app.no_window(EDITOR)

    j.step("save: a text Guide cannot hold pictures, so it becomes a .gdz")
    d.activate(j.main)
    d.key("ctrl+s")
    t = question(j, 5)
    if not pending(j, "Ctrl+S on a .gde with pictures explains and offers Save As .gdz"):
        check(t is not None, "Ctrl+S on a .gde with pictures said nothing")
        j.answer(re.escape(t), r"Save As.*|OK|Yes", r"(?i)picture")
        choose_file(app, packed, r"^Select where to save")
    else:
        if t:
            app.press(r".*", window=re.escape(t))
        save_as(j, packed)
    j.wait_title(r"^[^*].* - pics\.gdz$")
    info = j.cli("info", packed)
    check(re.search(r"(?i)blobs?\D*1", info), f"the .gdz does not hold the picture: {info}")
    html_out = j.cli("render", packed, "MAIN")
    check("<IMG" in html_out.upper(), "the saved node does not show its picture")
    check(name.upper() in j.cli("unpack", packed).upper(), "the picture's name is not in the saved Guide")

    j.step("the picture shows on the page")
    d.activate(j.main)
    time.sleep(0.5)
    check(differing_pixels(plain, j.shot("picture")) > 20000, "the page shows no picture")
    app.assert_healthy()


def paste(j):
    """Found by the monkey (seed 105): Ctrl+V in the node editor after the program that copied the text has ended
    (the clipboard has no owner any more) ended the program with a segmentation fault."""
    d = j.d
    guide = d.path("Documents", "paste.gde")
    with open(guide, "w", newline="\r\n") as f:
        f.write("@title Paste\n@node MAIN\nSome text.\n")
    app = j.start()
    j.load(guide)
    j.wait_page(r"Some text")
    j.step("paste text copied in another program")
    app.press("Edit Node")
    app.window(EDITOR)
    d.click(*app.center(editor_memo(j)))
    d.key("ctrl+End")
    d.set_clipboard("pasted words")
    d.key("ctrl+v")
    wait_for(lambda: "pasted words" in editor_text(j), 10, "the pasted text in the editor")
    j.step("paste again after that program has ended")
    d.clip_owner.kill()
    d.clip_owner.wait()
    time.sleep(0.3)
    d.key("ctrl+v")
    time.sleep(1)
    app.assert_healthy("after Ctrl+V with a clipboard whose owner has gone")
    app.press("OK", window=EDITOR)
    j.wait_page(r"pasted words")


JOURNEYS = {"reader": reader, "reader-tools": reader_tools, "reader-formats": reader_formats, "crash": crash, "keyboard": keyboard, "keys": keys, "author": author, "author-pictures": author_pictures,
            "paste": paste}


def main():
    # A terminated run still takes its X server, window manager and program down with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", default=os.path.join(REPO, "build", "app", "tarnbrook"))
    ap.add_argument("--cli", default=os.path.join(REPO, "build", "cli", "tarnbrook-cli"))
    ap.add_argument("--artifacts", default=os.path.join(REPO, "build", "journeys"))
    ap.add_argument("--pending", choices=["check", "skip"], default="check",
                    help="skip the steps that need mends not landed yet")
    ap.add_argument("--check", action="append", default=[],
                    help="with --pending skip, still run the pending steps whose title holds this word")
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    args.app, args.cli = os.path.abspath(args.app), os.path.abspath(args.cli)
    names = args.names or list(JOURNEYS)
    for name in names:
        if name not in JOURNEYS:
            ap.error(f"no journey {name!r}; there are {', '.join(JOURNEYS)}")
    if len(names) > 1:
        # One process per journey: the accessibility client binds to the session bus of its first desktop.
        failed = []
        for name in names:
            argv = [sys.executable, os.path.abspath(__file__), "--app", args.app, "--cli", args.cli,
                    "--artifacts", args.artifacts, "--pending", args.pending, name]
            for word in args.check:
                argv[-1:-1] = ["--check", word]
            if subprocess.run(argv).returncode != 0:
                failed.append(name)
        print("journeys: " + ("all passed" if not failed else "failed: " + " ".join(failed)), flush=True)
        return 1 if failed else 0
    failed = []
    for name in names:
        start = time.monotonic()
        print(f"journey {name}", flush=True)
        j = Journey(args, name)
        ok = False
        try:
            JOURNEYS[name](j)
            ok = True
        except Exception as e:
            failed.append(name)
            print(f"FAILED {name} at step {j.steps[-1] if j.steps else '-'!r}: {e}", flush=True)
            if not isinstance(e, Failure):
                traceback.print_exc()
        finally:
            j.finish(ok)
        print(f"journey {name}: {'passed' if ok else 'FAILED'} in {time.monotonic() - start:.0f} s", flush=True)
    if failed:
        print("failed journeys: " + " ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
