# Writes the bytes of IN into OUT as the body of BuiltInGuideData(). Each byte is stored as two, its halves with the
# high bit set: the packed Guide is random-looking data, and a run of printable bytes in it would read as a word to
# the tools that check a package's binaries for misspellings (lintian), differently on every build.
file(READ ${IN} _hex HEX)
string(REGEX REPLACE "([0-9a-f])([0-9a-f])" "0x8\\1,0x8\\2," _bytes "${_hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" _bytes "${_bytes}")
file(WRITE ${OUT} "// Generated from Tarnbrook.gdz; do not edit.\n#include \"app/help/builtin_guide.h\"\n\n"
  "namespace {\nconst unsigned char Data[] = {\n${_bytes}\n};\n}\n\n"
  "QByteArray BuiltInGuideData()\n{\n"
  "    static const QByteArray guide = [] {\n"
  "        QByteArray out(qsizetype(sizeof Data / 2), Qt::Uninitialized);\n"
  "        for (qsizetype i = 0; i < out.size(); ++i)\n"
  "            out[i] = char(((Data[2 * i] & 0xF) << 4) | (Data[2 * i + 1] & 0xF));\n"
  "        return out;\n"
  "    }();\n"
  "    return guide;\n}\n")
