#pragma once
// Display colours of the renderer's Colours style: the global record CFG, its defaults, the colour texts of the
// settings store and HEX for HTML. Headless: QtCore/QtGui only; the settings store is any type with
// ReadString/WriteString/ReadBool/WriteBool (the program's TIniFile), so this layer does not link the services.
#include <QColor>
#include <QString>
#include <array>
#include <cstdint>

// A 24-bit colour held as 0x00RRGGBB (Qt's QRgb order without alpha).
using TColor = std::uint32_t;

constexpr TColor RGB(int R, int G, int B)
{
    return (TColor(R & 0xFF) << 16) | (TColor(G & 0xFF) << 8) | TColor(B & 0xFF);
}
constexpr int GetRValue(TColor C)
{
    return int((C >> 16) & 0xFF);
}
constexpr int GetGValue(TColor C)
{
    return int((C >> 8) & 0xFF);
}
constexpr int GetBValue(TColor C)
{
    return int(C & 0xFF);
}
inline QColor ToQColor(TColor C)
{
    return QColor(GetRValue(C), GetGValue(C), GetBValue(C));
}
inline TColor FromQColor(const QColor& C)
{
    return RGB(C.red(), C.green(), C.blue());
}

struct TConfig {
    std::array<TColor, 4> HeadColors{}; // headings 1 to 4 (HeadColors[0] is heading 1)
    TColor BoldColor = 0;
    TColor ItalicColor = 0;
    TColor BoldItalicColor = 0;
    TColor BackgroundColor = 0;
    TColor TextColor = 0;
    TColor LinkColor = 0;
    bool UnderLineLinks = true; // links always underlined, or only under the mouse

    TConfig() { Reset(); }

    // The defaults, made from Spectrum-style paper/ink codes.
    void Reset();
    // Colours by index 1..10: H1..H4, Bold, Italic, BoldItalic, Background, Text, Link. Other indexes read as 0
    // and are ignored when written.
    TColor GetColor(int Index) const;
    void SetColor(int Index, TColor Value);

    // Reads/writes the ten colours and the underline switch; a missing or unreadable key keeps the current value.
    template <class Settings> void Load(const Settings& Ini, const QString& Section);
    template <class Settings> void Save(Settings& Ini, const QString& Section) const;

    bool operator==(const TConfig&) const = default;
};

// Section of the settings store that holds the display colours.
inline const QString ColoursSection = QStringLiteral("CONFIG\\Colours");

// The display colours of the process; holds the defaults from start-up on.
extern TConfig CFG;

// Colour as settings text: a named colour ("Lime") or "$" + eight hex digits of 00BBGGRR.
QString GetStr(TColor C);
// Reads a colour text into C: "#"/"$"/"0x" + hex digits (00BBGGRR), a colour name (with or without "cl") or a
// decimal number (00BBGGRR). Returns false, leaving C unchanged, for empty or unreadable text.
bool SetStr(TColor& C, const QString& S);
// Six lower-case hex digits rrggbb, for HTML.
QString HEX(TColor C);

template <class Settings>
TColor ReadColor(const Settings& Ini, const QString& Section, const QString& Key, TColor Default)
{
    TColor c = Default;
    SetStr(c, Ini.ReadString(Section, Key, QString()));
    return c;
}

template <class Settings> void WriteColor(Settings& Ini, const QString& Section, const QString& Key, TColor Colour)
{
    Ini.WriteString(Section, Key, GetStr(Colour));
}

// Keys of the colours 1..10 in the settings store.
inline constexpr const char* ColorKeys[10] = {"H1",     "H2",         "H3",         "H4",   "Bold",
                                              "Italic", "BoldItalic", "Background", "Text", "Link"};

template <class Settings> void TConfig::Load(const Settings& Ini, const QString& Section)
{
    for (int i = 1; i <= 10; ++i)
        SetColor(i, ReadColor(Ini, Section, QLatin1String(ColorKeys[i - 1]), GetColor(i)));
    UnderLineLinks = Ini.ReadBool(Section, QStringLiteral("UnderlineLinks"), UnderLineLinks);
}

template <class Settings> void TConfig::Save(Settings& Ini, const QString& Section) const
{
    for (int i = 1; i <= 10; ++i)
        WriteColor(Ini, Section, QLatin1String(ColorKeys[i - 1]), GetColor(i));
    Ini.WriteBool(Section, QStringLiteral("UnderlineLinks"), UnderLineLinks);
}
