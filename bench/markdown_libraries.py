#!/usr/bin/env python3
"""Measures the two Markdown libraries Debian offers (md4c, cmark-gfm) on the CommonMark spec examples.

Usage: bench/markdown_libraries.py SPEC.json [MEGABYTES]

SPEC.json is the CommonMark spec as a JSON list of examples ({"markdown", "html", ...}); Debian ships one with the
goldmark sources (golang-github-yuin-goldmark-dev: .../goldmark/_test/spec.json, 652 examples of spec 0.30).
Each library renders every example to HTML through its own C API; the output is compared with the expected HTML
after the same normalisation for both (white space between tags, "<br />" against "<br>"). Speed: both render the
examples repeated to MEGABYTES (default 5) of Markdown, best of five runs.
"""
import ctypes
import json
import re
import sys
import time

md4c = ctypes.CDLL("libmd4c-html.so.0")
gfm = ctypes.CDLL("libcmark-gfm.so.0.29.0.gfm.6")
gfm.cmark_markdown_to_html.restype = ctypes.c_void_p
gfm.cmark_markdown_to_html.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int]
libc = ctypes.CDLL(None)
libc.free.argtypes = [ctypes.c_void_p]

CALLBACK = ctypes.CFUNCTYPE(None, ctypes.POINTER(ctypes.c_char), ctypes.c_uint, ctypes.c_void_p)


def render_md4c(text: bytes) -> bytes:
    out = []
    cb = CALLBACK(lambda p, n, _: out.append(ctypes.string_at(p, n)))
    md4c.md_html(text, len(text), cb, None, 0, 0)  # CommonMark flags: no extensions
    return b"".join(out)


def render_gfm(text: bytes) -> bytes:
    p = gfm.cmark_markdown_to_html(text, len(text), 0)
    s = ctypes.string_at(p)
    libc.free(p)
    return s


def normal(html: str) -> str:
    html = re.sub(r"\s*/>", ">", html)
    html = re.sub(r">\s+<", "><", html)
    return html.strip()


def main() -> None:
    examples = json.load(open(sys.argv[1], encoding="utf-8"))
    megabytes = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    for name, render in (("md4c 0.4.8", render_md4c), ("cmark-gfm 0.29.0.gfm.6", render_gfm)):
        passed = sum(
            normal(render(e["markdown"].encode()).decode("utf-8", "replace")) == normal(e["html"]) for e in examples
        )
        doc = "\n\n".join(e["markdown"] for e in examples).encode()
        doc = doc * int(megabytes * 1e6 / len(doc) + 1)
        best = min(timed(render, doc) for _ in range(5))
        print(f"{name}: {passed}/{len(examples)} spec examples, {len(doc) / 1e6:.1f} MB in {best * 1000:.0f} ms")


def timed(render, doc: bytes) -> float:
    t = time.perf_counter()
    render(doc)
    return time.perf_counter() - t


if __name__ == "__main__":
    main()
