#!/usr/bin/env python3
"""Writes the larger seeds of the fuzz targets (fuzz/corpus/<target>/seed-*): Guides, AmigaGuide databases and
node texts of 1 to 4 KB made of what real files hold (headers, headings, links, styles, code blocks, pictures in
@DATA, unknown directives, UTF-8 and Spectrum bytes), and small pictures for the picture targets. The output
is the same on every run; run it again after changing it and commit what it writes."""
import base64
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
WORDS = ("the next spectrum guide node link page press key screen layer palette sprite copper tile map bank "
         "memory dot command basic file folder picture colour border ink paper bright flash sound music").split()


def corpus(target):
    path = os.path.join(HERE, "corpus", target)
    os.makedirs(path, exist_ok=True)
    return path


def write(target, name, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(corpus(target), name), "wb") as f:
        f.write(data)


def sentence(rng, words=12):
    return " ".join(rng.choice(WORDS) for _ in range(words))


def png(width, height, rng):
    rows = b"".join(b"\0" + bytes(rng.randrange(256) for _ in range(width * 3)) for _ in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def node_lines(rng, names, extras):
    lines = []
    lines.append("@{h1}" + sentence(rng, 4).title())
    lines.append("")
    for _ in range(rng.randrange(4, 9)):
        kind = rng.randrange(10)
        if kind == 0:
            lines.append("@{b}" + sentence(rng, 3) + "@{ub} " + sentence(rng, 6))
        elif kind == 1:
            lines.append("See @{\"%s\" LINK %s} and @{\"%s\" LINK %s}." % (
                sentence(rng, 2), rng.choice(names).replace(" ", "_"), sentence(rng, 1), rng.choice(names)))
        elif kind == 2:
            lines += ["@CODE", "10 PRINT \"" + sentence(rng, 3) + "\"", "20 GO TO 10", "@ENDCODE"]
        elif kind == 3:
            lines.append("@{c}@{i}" + sentence(rng, 5) + "@{ui}")
        elif kind == 4:
            lines.append("@{h2}" + sentence(rng, 3))
        elif kind == 5:
            lines.append("@{x}" + "".join(chr(0x2580 + rng.randrange(16)) for _ in range(8)) + "@{ux} £ © ")
        elif kind == 6 and extras:
            lines.append(rng.choice(extras))
        else:
            lines.append(sentence(rng, rng.randrange(6, 16)))
    return lines


def guide(rng, size, blob=True, extras=(), header_extras=()):
    names = ["Main"] + [sentence(rng, 2).title() for _ in range(6)]
    out = ["@TITLE " + sentence(rng, 3), "@AUTHOR Fuzz Seed", "@VERSION 1.%d" % rng.randrange(9),
           "@DATE 2021-03-%02d" % rng.randrange(1, 28), "@INDEX " + names[1]]
    out += list(header_extras)
    for i, name in enumerate(names):
        out.append("@NODE " + name.replace(" ", "_"))
        if i + 1 < len(names):
            out.append("@NEXT " + names[i + 1])
        if i:
            out.append("@PREV " + names[i - 1])
        out.append("@TOC Main")
        out += node_lines(rng, names, list(extras) + ["@IMAGE \"DATA:pic\""])
        if len("\r\n".join(out)) > size:
            break
    if blob:
        data = bytes(rng.randrange(256) for _ in range(rng.randrange(64, 300)))
        out += ["", "@DATA pic", base64.b64encode(data).decode()]
    return "\r\n".join(out) + "\r\n"


def amiga(rng, size, extras=()):
    out = ["@$VER: seed.guide 1.0 (3.3.21)", "@AUTHOR Seed", "@(c) 2021", "@SMARTWRAP", "@INDEX Index"]
    names = ["Main", "Index"] + [sentence(rng, 1).title() + str(i) for i in range(6)]
    for name in names:
        out.append('@NODE %s "%s"' % (name, sentence(rng, 3)))
        out.append("@NEXT " + rng.choice(names))
        out.append("@{b}" + sentence(rng, 3) + "@{ub}@{line}")
        for _ in range(rng.randrange(3, 8)):
            kind = rng.randrange(8)
            if kind == 0:
                out.append('  @{"%s" LINK %s} @{"x" ALINK %s 3}' % (sentence(rng, 2), rng.choice(names),
                                                                   rng.choice(names)))
            elif kind == 1:
                out.append('@{"Web" SYSTEM "OpenURL https://example.org/%s"} @{"%s" RX "x.rexx"}' % (
                    rng.choice(WORDS), sentence(rng, 1)))
            elif kind == 2:
                out += ["", "@{u}" + sentence(rng, 4) + "@{uu} \\@ \\\\ @{fg shine}x@{fg text}"]
            elif kind == 3 and extras:
                out.append(rng.choice(extras))
            else:
                out.append(sentence(rng, rng.randrange(5, 14)))
        out.append("@ENDNODE")
        if len("\n".join(out)) > size:
            break
    return "\n".join(out) + "\n"


def main():
    rng = random.Random(28)
    odd = ["@{\"label\" FOO bar}", "@{\"see @{\"inner\" LINK Main} here\" LINK Main}", "@{\"\"Word\"\" LINK Main}",
           "@{\"wide\" LINK Main} " + "x" * 90, "@{h5}not a heading", "@{ unclosed", "@@{b} and \\@"]
    for i, size in enumerate((1000, 2000, 3000, 4000)):
        write("fuzz_document", "seed-%d.gde" % i, guide(rng, size, extras=odd))
        write("fuzz_relink", "seed-%d.gde" % i, guide(rng, size, blob=i % 2 == 0))
    write("fuzz_document", "seed-lenient.gde",
          guide(rng, 2500, extras=["@PREVIOUS Main", "@WIDTH 80"], header_extras=["@FONT topaz", "@WORDWRAP"]))
    latin = guide(rng, 2500, extras=["caf\xe9 \x7f \x80\x81\x8f \x90\x9f"]).encode("utf-8")
    write("fuzz_document", "seed-spectrum.gde", latin.decode("utf-8").encode("latin-1", "replace"))
    write("fuzz_document", "seed-utf8.gde", "\ufeff" + guide(rng, 2500, extras=["Zażółć gęślą jaźń ✓ ★ ░▒▓"]))

    for i, size in enumerate((1000, 2500, 4000)):
        # The target puts "@DATABASE fuzz" in front itself.
        write("fuzz_amigaguide", "seed-%d.guide" % i, amiga(rng, size, extras=['@{""Word"" LINK Main}']))
    write("fuzz_amigaguide", "seed-latin2.guide",
          amiga(rng, 2000, extras=["Za\xbf\xf3\xb3\xe6 g\xea\xb6l\xb1"]).encode("latin-1"))

    for i, size in enumerate((1200, 2500, 4000)):
        text = guide(rng, size, blob=False, extras=odd)
        body = [l for l in text.split("\r\n") if not l.startswith("@NODE") and not l.startswith("@NEXT")]
        write("fuzz_render", "seed-%d.txt" % i, "\n".join(body))
        write("fuzz_textengine", "seed-%d.txt" % i, chr(ord("A") + i) + "\r\n".join(body))

    # Pictures: target, dither, resample, width bytes, then a small PNG or raw pixels.
    for target in range(6):
        write("fuzz_makescreen", "seed-png-%d" % target,
              bytes([target, rng.randrange(8), rng.randrange(19), 0]) + png(32, 24, rng))
    write("fuzz_makescreen", "seed-raw-flat", bytes([0x82, 2, 0, 16]) + b"\x00\xd7\x00\xff" * 16 * 16)
    write("fuzz_picture", "seed-small.png", png(40, 30, rng))


if __name__ == "__main__":
    main()
