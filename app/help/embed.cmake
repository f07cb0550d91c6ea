# Writes the bytes of IN into OUT as the body of BuiltInGuideData().
file(READ ${IN} _hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" _bytes "${_bytes}")
file(WRITE ${OUT} "// Generated from Tarnbrook.gdz; do not edit.\n#include \"app/help/builtin_guide.h\"\n\n"
  "namespace {\nconst unsigned char Data[] = {\n${_bytes}\n};\n}\n\n"
  "QByteArray BuiltInGuideData()\n{\n    return QByteArray::fromRawData(reinterpret_cast<const char*>(Data), sizeof Data);\n}\n")
