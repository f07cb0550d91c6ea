/*
 * Checks the colour configuration: its defaults, colour access by index, colours written and read
 * as text, and loading from and saving to an INI file. The ConfigStore fixture gives each storage
 * test a fresh INI file in a temporary folder, so Load sees only what that test wrote. The text
 * forms hold a colour's bytes in the opposite order to TColor: "$000000FF" reads as 0xFF0000.
 */
#include "services/inifiles.h"
#include "render/config.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixture for the storage tests; QTemporaryDir removes the folder and the file in it when the
// fixture is destroyed.
struct ConfigStore : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<TIniFile> ini;
    void SetUp() override
    {
        // Stops the test before any INI file is made when no temporary folder could be created.
        ASSERT_TRUE(dir.isValid());
        ini = std::make_unique<TIniFile>(std::make_unique<QSettings>(dir.filePath("t.ini"), QSettings::IniFormat));
    }
};

} // namespace

TEST(TConfig, DefaultsFromSpectrumCodes)
{
    TConfig c;
    EXPECT_EQ(c.HeadColors[0], 0x00FF00u);
    EXPECT_EQ(c.HeadColors[1], 0x00B600u);
    EXPECT_EQ(c.HeadColors[2], 0x00FFFFu);
    EXPECT_EQ(c.HeadColors[3], 0x00B6B6u);
    EXPECT_EQ(c.BoldColor, 0xB6B600u);
    EXPECT_EQ(c.ItalicColor, 0xFFFFFFu);
    EXPECT_EQ(c.BoldItalicColor, 0xFFFF00u);
    EXPECT_EQ(c.BackgroundColor, 0x494949u);
    EXPECT_EQ(c.TextColor, 0xB6B6B6u);
    EXPECT_EQ(c.LinkColor, 0xFF00FFu);
    EXPECT_TRUE(c.UnderLineLinks);
    EXPECT_EQ(CFG, c); // the global holds the defaults from start-up on
}

TEST(TConfig, ColoursByIndex)
{
    TConfig c;
    EXPECT_EQ(c.GetColor(8), c.BackgroundColor);
    EXPECT_EQ(c.GetColor(1), c.HeadColors[0]);
    c.SetColor(10, 0x123456);
    EXPECT_EQ(c.LinkColor, 0x123456u);
    c.SetColor(4, 0xABCDEF);
    EXPECT_EQ(c.HeadColors[3], 0xABCDEFu);
    // Indices 0 and 11 lie outside what SetColor accepts, so the copy must stay equal, and
    // GetColor answers 0 for them.
    const TConfig before = c;
    c.SetColor(0, 1);
    c.SetColor(11, 1);
    EXPECT_EQ(c, before);
    EXPECT_EQ(c.GetColor(11), 0u);
}

TEST(ColourText, Reading)
{
    struct Case {
        const char* text;
        bool reads;
        TColor colour;
    };
    // Names ignore case but the "cl" prefix does not ("ClRed" fails), and "#ff" and "255" read
    // swapped like "$". Values above 0xFFFFFF fail whether written in hex ("$01000000") or in
    // decimal ("16777216").
    const Case cases[] = {
        {"Red", true, 0xFF0000},
        {"$000000FF", true, 0xFF0000},
        {"#0000FF", true, 0xFF0000},
        {"clRed", true, 0xFF0000},
        {"0x000000FF", true, 0xFF0000},
        {"0X00FF00", true, 0x00FF00},
        {"Lime", true, 0x00FF00},
        {"LIME", true, 0x00FF00},
        {"MoneyGreen", true, 0xC0DCC0},
        {"clmedgray", true, 0xA0A0A4},
        {"255", true, 0xFF0000},
        {"$B60000", true, 0x0000B6},
        {"#ff", true, 0xFF0000},
        {"nonsense", false, 0},
        {"", false, 0},
        {"Nonsense", false, 0},
        {"$", false, 0},
        {"#12345G", false, 0},
        {"$01000000", false, 0},
        {"-1", false, 0},
        {"clRed2", false, 0},
        {"ClRed", false, 0},
        {"16777216", false, 0},
        {"0x", false, 0},
    };
    for (const Case& k : cases) {
        // No case reads to this sentinel, so a failed read is seen to leave the colour untouched.
        TColor c = 0x010203;
        EXPECT_EQ(SetStr(c, QString::fromUtf8(k.text)), k.reads) << k.text;
        EXPECT_EQ(c, k.reads ? k.colour : 0x010203u) << k.text;
    }
}

TEST(ColourText, Writing)
{
    struct Case {
        TColor colour;
        const char* text;
    };
    const Case cases[] = {
        {0x00FF00, "Lime"},      {0x00B600, "$0000B600"}, {0x00B6B6, "$00B6B600"}, {0xB6B600, "$0000B6B6"},
        {0x494949, "$00494949"}, {0xFF00FF, "Fuchsia"},   {0x000000, "Black"},     {0xA0A0A4, "MedGray"},
        {0x0000FF, "Blue"},      {0x123456, "$00563412"},
    };
    // Named colours are written by name and the rest as "$" with eight hex digits in swapped byte
    // order (0x123456 gives "$00563412"). Reading each text back must give the same colour.
    for (const Case& k : cases) {
        EXPECT_EQ(GetStr(k.colour), QString::fromLatin1(k.text));
        TColor back = 0;
        ASSERT_TRUE(SetStr(back, GetStr(k.colour)));
        EXPECT_EQ(back, k.colour);
    }
    // HEX keeps TColor's byte order and writes lower case, unlike the text form.
    EXPECT_EQ(HEX(0xFF0080), "ff0080");
    EXPECT_EQ(HEX(0x00B600), "00b600");
}

TEST_F(ConfigStore, MissingSectionKeepsDefaults)
{
    TConfig c;
    c.Load(*ini, ColoursSection);
    EXPECT_EQ(c, TConfig());
}

TEST_F(ConfigStore, LoadReadsTextsAndKeepsUnreadable)
{
    ini->WriteString(ColoursSection, "Link", "Red");
    ini->WriteString(ColoursSection, "Bold", "nonsense");
    ini->WriteString(ColoursSection, "H3", "#0000FF");
    // An empty value counts as unreadable and keeps the default grey.
    ini->WriteString(ColoursSection, "Text", "");
    ini->WriteString(ColoursSection, "UnderlineLinks", "0");
    TConfig c;
    c.Load(*ini, ColoursSection);
    EXPECT_EQ(c.LinkColor, 0xFF0000u);
    EXPECT_EQ(c.BoldColor, 0xB6B600u);
    EXPECT_EQ(c.HeadColors[2], 0xFF0000u);
    EXPECT_EQ(c.TextColor, 0xB6B6B6u);
    EXPECT_FALSE(c.UnderLineLinks);
    // The section is the nested group Colours inside CONFIG.
    EXPECT_EQ(ini->Settings().value("CONFIG/Colours/Link").toString(), "Red");
}

TEST_F(ConfigStore, SaveWritesElevenKeysAndRoundTrips)
{
    TConfig c;
    c.Save(*ini, ColoursSection);
    ini->Settings().beginGroup("CONFIG/Colours");
    // Ten colours plus UnderlineLinks make the eleven keys.
    EXPECT_EQ(ini->Settings().childKeys().size(), 11);
    ini->Settings().endGroup();
    EXPECT_EQ(ini->ReadString(ColoursSection, "H1", ""), "Lime");
    EXPECT_EQ(ini->ReadString(ColoursSection, "H2", ""), "$0000B600");
    EXPECT_EQ(ini->ReadString(ColoursSection, "UnderlineLinks", ""), "1");

    TConfig changed;
    // Multiples of 7 on each byte give ten distinct greys, from 0x070707 to 0x464646, and none of
    // them equals a default, so the load must really read every key.
    for (int i = 1; i <= 10; ++i)
        changed.SetColor(i, 0x010101 * TColor(i * 7));
    changed.UnderLineLinks = false;
    changed.Save(*ini, ColoursSection);
    TConfig loaded;
    loaded.Load(*ini, ColoursSection);
    EXPECT_EQ(loaded, changed);
}
