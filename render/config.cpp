/*
 * Holds the process-wide colour record and turns colours to and from settings text. Reset builds
 * the defaults from paper/ink codes through a sixteen-entry palette. GetColor and SetColor map
 * indexes 1..10 to fields so the header's Load and Save can loop over them. GetStr and SetStr
 * convert between TColor's 00RRGGBB and the 00BBGGRR of settings text, using a colour name where
 * one matches.
 */
#include "render/config.h"

// Built by TConfig's constructor, which runs Reset, so the defaults hold before any settings are
// read.
TConfig CFG;

namespace {

struct TNamedColor {
    const char* Name;
    TColor Color;
};

// The named colours, written by name instead of as a number.
constexpr TNamedColor NamedColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000},     {"Green", 0x008000},   {"Olive", 0x808000},   {"Navy", 0x000080},
    {"Purple", 0x800080}, {"Teal", 0x008080},       {"Gray", 0x808080},    {"Silver", 0xC0C0C0},  {"Red", 0xFF0000},
    {"Lime", 0x00FF00},   {"Yellow", 0xFFFF00},     {"Blue", 0x0000FF},    {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},
    {"White", 0xFFFFFF},  {"MoneyGreen", 0xC0DCC0}, {"SkyBlue", 0xA6CAF0}, {"Cream", 0xFFFBF0},   {"MedGray", 0xA0A0A4},
};

// Settings texts hold colours as 00BBGGRR.
constexpr TColor SwapRB(std::uint32_t V)
{
    // Swaps the lowest and third bytes: 0x0000FF becomes RGB(0xFF, 0, 0), which is 0xFF0000.
    // Applying it twice gives back the input.
    return RGB(int(V & 0xFF), int((V >> 8) & 0xFF), int((V >> 16) & 0xFF));
}

// Hex digits only, at most eight, and a 24-bit result; anything else does not read.
bool ParseHex(QStringView S, std::uint32_t& Value)
{
    // With at most eight digits, the shifts below cannot lose bits of the 32-bit value. The 24-bit
    // test then rejects text such as "1000000". Value is written only on success.
    if (S.isEmpty() || S.size() > 8)
        return false;
    std::uint32_t v = 0;
    for (QChar c : S) {
        int d;
        if (c >= u'0' && c <= u'9')
            d = c.unicode() - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c.unicode() - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c.unicode() - u'A' + 10;
        else
            return false;
        v = (v << 4) | std::uint32_t(d);
    }
    if (v > 0xFFFFFF)
        return false;
    Value = v;
    return true;
}

bool ParseDecimal(QStringView S, std::uint32_t& Value)
{
    bool ok = false;
    const qlonglong v = S.toLongLong(&ok, 10);
    // Negative numbers and numbers over 0xFFFFFF (16777215) do not read.
    if (!ok || v < 0 || v > 0xFFFFFF)
        return false;
    Value = std::uint32_t(v);
    return true;
}

// A colour name with its "cl" prefix, compared without regard to case.
bool IdentToColor(QStringView S, TColor& C)
{
    if (!S.startsWith(u"cl", Qt::CaseInsensitive))
        return false;
    // "clRed" leaves "Red", which matches whatever its case; the first match in table order wins.
    const QStringView name = S.mid(2);
    for (const TNamedColor& n : NamedColors)
        if (name.compare(QLatin1String(n.Name), Qt::CaseInsensitive) == 0) {
            C = n.Color;
            return true;
        }
    return false;
}

// The sixteen colours of paper/ink indexes as RRRGGGBBB codes.
constexpr const char* PaletteCodes[16] = {
    "010010010", "000000111", "111000000", "000000000", "000111000", "000111111", "111111000", "101101101",
    "101000101", "000000101", "101000000", "111000111", "000101000", "000101101", "101101000", "111111111",
};

} // namespace

void TConfig::Reset()
{
    // Reads a string of '0' and '1' digits as binary: "101" gives 5.
    const auto BinToDec = [](const QString& S) {
        int n = 0;
        for (QChar c : S)
            n = n * 2 + (c.unicode() - u'0');
        return n;
    };
    // A three-bit primary as an 8-bit level, rounded to the nearest whole number.
    const auto Level = [](int v) { return (v * 255 + 3) / 7; };
    // Takes a palette entry's three 3-bit groups as red, green and blue; Index & 15 keeps any
    // index inside the table. Level(7) is 1788 / 7 = 255, and Level(2) is 513 / 7 = 73.
    const auto Convert = [&](int Index) {
        const QString code = QLatin1String(PaletteCodes[Index & 15]);
        return RGB(Level(BinToDec(code.mid(0, 3))), Level(BinToDec(code.mid(3, 3))), Level(BinToDec(code.mid(6, 3))));
    };
    // Digits 3..6 of an ink code give a four-bit palette index, and the first three digits of a
    // paper code give a three-bit one. InkColor("0000100") reads "0100", which is index 4,
    // "000111000", pure green.
    const auto InkColor = [&](const char* Code) { return Convert(BinToDec(QLatin1String(Code).mid(3, 4))); };
    const auto PaperColor = [&](const char* Code) { return Convert(BinToDec(QLatin1String(Code).mid(0, 3))); };

    HeadColors[0] = InkColor("0000100");
    HeadColors[1] = InkColor("0001100");
    HeadColors[2] = InkColor("0000101");
    HeadColors[3] = InkColor("0001101");
    BoldColor = InkColor("0001110");
    ItalicColor = InkColor("0001111");
    BoldItalicColor = InkColor("0000110");
    // Paper "000" is index 0, "010010010", so the background is RGB(73, 73, 73).
    BackgroundColor = PaperColor("0000111");
    TextColor = InkColor("0000111");
    LinkColor = RGB(0xFF, 0x00, 0xFF);
    UnderLineLinks = true;
}

TColor TConfig::GetColor(int Index) const
{
    switch (Index) {
    case 1:
    case 2:
    case 3:
    case 4:
        return HeadColors[Index - 1];
    case 5:
        return BoldColor;
    case 6:
        return ItalicColor;
    case 7:
        return BoldItalicColor;
    case 8:
        return BackgroundColor;
    case 9:
        return TextColor;
    case 10:
        return LinkColor;
    default:
        return 0;
    }
}

void TConfig::SetColor(int Index, TColor Value)
{
    // Drops the top byte, so stored colours stay 24-bit whatever the caller passes.
    Value &= 0xFFFFFF;
    switch (Index) {
    case 1:
    case 2:
    case 3:
    case 4:
        HeadColors[Index - 1] = Value;
        break;
    case 5:
        BoldColor = Value;
        break;
    case 6:
        ItalicColor = Value;
        break;
    case 7:
        BoldItalicColor = Value;
        break;
    case 8:
        BackgroundColor = Value;
        break;
    case 9:
        TextColor = Value;
        break;
    case 10:
        LinkColor = Value;
        break;
    default:
        break;
    }
}

QString GetStr(TColor C)
{
    C &= 0xFFFFFF;
    for (const TNamedColor& n : NamedColors)
        if (n.Color == C)
            return QLatin1String(n.Name);
    // An unnamed colour such as 0x123456 swaps to 0x563412 and is written "$00563412"; toUpper
    // makes the hex digits capitals.
    return QStringLiteral("$%1").arg(SwapRB(C), 8, 16, QLatin1Char('0')).toUpper();
}

bool SetStr(TColor& C, const QString& S)
{
    if (S.isEmpty())
        return false;
    std::uint32_t v = 0;
    // '#' and '$' take hex digits after one character, "0x" after two. All three are read as
    // 00BBGGRR and swapped into TColor.
    if (S.front() == u'#' || S.front() == u'$') {
        if (!ParseHex(QStringView(S).mid(1), v))
            return false;
        C = SwapRB(v);
        return true;
    }
    if (S.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        if (!ParseHex(QStringView(S).mid(2), v))
            return false;
        C = SwapRB(v);
        return true;
    }
    // Text that starts with an upper-case letter is read only as a name, with "cl" put in front.
    // Other text is tried as a prefixed name and then as a decimal number.
    if (S.front() >= u'A' && S.front() <= u'Z')
        return IdentToColor(QString(QStringLiteral("cl") + S), C);
    if (IdentToColor(S, C))
        return true;
    if (!ParseDecimal(S, v))
        return false;
    C = SwapRB(v);
    return true;
}

QString HEX(TColor C)
{
    // Each component is padded to two digits, and arg's base-16 output is lower case: RGB(255, 8,
    // 0) gives "ff0800".
    return QStringLiteral("%1%2%3")
        .arg(GetRValue(C), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(C), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(C), 2, 16, QLatin1Char('0'));
}
