/*
 * Checks TCommandLineParser against a table of raw command lines, then checks the process-wide
 * CommandLine that InitCommandLine builds from an argument list, and finally StripProgramPath.
 * Each table case builds a fresh parser whose entry 0 is the program path passed in, so only
 * entries from 1 on come from the line. Switch names match regardless of case, as "/images" found
 * under "IMAGES" shows, and a switch written bare stores the Marker string as its value. The later
 * tests share global state: InitCommandLine replaces CommandLine, and after reset() every lookup
 * falls back to its default.
 */
#include "services/commandline.h"

#include <gtest/gtest.h>

namespace {

struct SwitchExpect {
    const char* name;
    // Empty means Switch hands back whichever default it is given, as the else branch checks.
    std::optional<bool> boolean;  // nullopt: no boolean stored
    std::optional<QString> value; // nullopt: no value stored
};

struct ParseCase {
    const char* line;
    QStringList params; // without entry 0
    std::vector<SwitchExpect> switches;
};

// M is the value a bare switch such as "/images" holds, compared as a QString.
const QString M = QString(TCommandLineParser::Marker);

} // namespace

TEST(TCommandLineParser, Table)
{
    // The rows pin these rules. Quotes are removed and joined within a token, and an unclosed
    // quote runs to the end of the line. A '/' inside an unquoted token starts a new switch, so
    // "C:/Dir/File" loses its slashes. A trailing '+' or '-' sets the boolean and stays as the
    // value. '=' or ':' followed by a space stores nothing. A repeated switch keeps its last
    // value, so "/N=1 /N=2" gives "2".
    const ParseCase cases[] = {
        {R"("C:\Guides\My File.gde")", {R"(C:\Guides\My File.gde)"}, {}},
        {R"(a"b c"d)", {"ab cd"}, {}},
        {R"("")", {""}, {}},
        {"  one   two  ", {"one", "two"}, {}},
        {"/UPDATE+", {}, {{"UPDATE", true, "+"}}},
        {"/IMAGES-", {}, {{"IMAGES", false, "-"}, {"images", false, "-"}}},
        {"/images", {}, {{"IMAGES", true, M}}},
        {R"(/AUTOUPDATE="C:\Program Files\Prog.exe")",
         {},
         {{"AUTOUPDATE", std::nullopt, R"(C:\Program Files\Prog.exe)"}}},
        {R"(/AUTOUPDATE:"C:\Program Files\Prog.exe")",
         {},
         {{"AUTOUPDATE", std::nullopt, R"(C:\Program Files\Prog.exe)"}}},
        {"/AUTOUPDATE", {}, {{"AUTOUPDATE", true, M}}},
        {"/X= next", {"next"}, {{"X", std::nullopt, std::nullopt}}},
        {"/X: ", {}, {{"X", std::nullopt, std::nullopt}}},
        {"/A/B", {"B"}, {{"A", true, std::nullopt}, {"B", std::nullopt, std::nullopt}}},
        {"C:/Dir/File", {"C:DirFile"}, {}},
        {R"("C:/Dir/File")", {"C:/Dir/File"}, {}},
        {"-v +w", {"-v", "+w"}, {}},
        {R"("abc)", {"abc"}, {}},
        {R"(x "abc)", {"x", "abc"}, {}},
        {R"(/V="a b)", {}, {{"V", std::nullopt, "a b"}}},
        {"/N=1 /N=2", {}, {{"N", std::nullopt, "2"}}},
        {"=x :y", {"=x", ":y"}, {}},
        {"file.gde Node_Name /IMAGES", {"file.gde", "Node_Name"}, {{"IMAGES", true, M}}},
        {"", {}, {}},
    };
    for (const ParseCase& k : cases) {
        const QString line = QString::fromUtf8(k.line);
        TCommandLineParser p(line, "/prog/tarnbrook");
        SCOPED_TRACE(k.line);
        EXPECT_EQ(p.ParamStr(0), "/prog/tarnbrook");
        EXPECT_EQ(p.ParamCount(), k.params.size());
        for (int i = 0; i < k.params.size(); ++i)
            EXPECT_EQ(p.ParamStr(i + 1, "<none>"), k.params[i]) << i;
        // One past the last parameter returns the supplied default.
        EXPECT_EQ(p.ParamStr(int(k.params.size()) + 1, "<none>"), "<none>");
        for (const SwitchExpect& s : k.switches) {
            SCOPED_TRACE(s.name);
            if (s.boolean) {
                // Passing the opposite default proves the stored boolean comes back: for
                // "/IMAGES-", Switch("IMAGES", true) must give false.
                EXPECT_EQ(p.Switch(s.name, !*s.boolean), *s.boolean);
            } else {
                EXPECT_TRUE(p.Switch(s.name, true));
                EXPECT_FALSE(p.Switch(s.name, false));
            }
            EXPECT_EQ(p.ParamStr(QString::fromUtf8(s.name), "<none>"), s.value.value_or("<none>"));
        }
    }
}

TEST(TCommandLineParser, MarkerTrimsToEmpty)
{
    // The bare-switch marker is not empty, yet Trim reduces it to nothing; Trim drops control
    // characters such as \x01 as well as blanks.
    TCommandLineParser p("/AUTOUPDATE", "");
    EXPECT_TRUE(Trim(p.ParamStr("AUTOUPDATE")).isEmpty());
    EXPECT_EQ(Trim(" \t a b \x01"), "a b");
    EXPECT_FALSE(p.ParamStr("AUTOUPDATE").isEmpty());
}

TEST(TCommandLineParser, SingleCharParmReparsesAndKeepsSwitches)
{
    // Before single-character registration, "/Ofile.txt" is one switch named OFILE.TXT holding the
    // marker.
    TCommandLineParser p("/Ofile.txt rest /K", "prog");
    EXPECT_EQ(p.ParamStr("OFILE.TXT"), M);
    // Registration is stored upper-cased and reparses the line: "O" takes the rest of its token as
    // its value, and the earlier switch table is kept.
    p.SingleCharParm(u'o');
    EXPECT_EQ(p.SingleCharParms, "O");
    EXPECT_EQ(p.ParamStr("O"), "file.txt");
    EXPECT_EQ(p.ParamCount(), 1);
    EXPECT_EQ(p.ParamStr(1), "rest");
    EXPECT_TRUE(p.Switch("OFILE.TXT")); // earlier results stay
}

// Joining these arguments into one line and parsing it back must reproduce each argument exactly,
// including quotes, '%', empty strings, non-ASCII text and embedded slashes.
TEST(CommandLine, ArgumentsOfThisPlatformSurviveTheLine)
{
    struct Case {
        QStringList args;
        QStringList params;
    };
    const Case cases[] = {
        {{"prog", "/home/ann/My Guides/help.gde", "Main Node"}, {"/home/ann/My Guides/help.gde", "Main Node"}},
        {{"prog", "relative/file.gde", ""}, {"relative/file.gde", ""}},
        {{"prog", "-v", "x\"y"}, {"-v", "x\"y"}},
        {{"prog", "/x.gde"}, {"/x.gde"}},
        // Names as the file manager hands them over: each argument whole.
        {{"prog", "/home/ann/say \"hi\".gde"}, {"/home/ann/say \"hi\".gde"}},
        {{"prog", "100% sure %f.gde", "\"\""}, {"100% sure %f.gde", "\"\""}},
        {{"prog", "/tmp/Ünïcødé – 日本/guide.gde"}, {"/tmp/Ünïcødé – 日本/guide.gde"}},
        {{"prog", "a/b \"c/d\" e"}, {"a/b \"c/d\" e"}},
    };
    for (const Case& k : cases) {
        InitCommandLine(k.args);
        ASSERT_TRUE(CommandLine);
        // mid(1) drops entry 0, the program; on failure the joined line is printed.
        EXPECT_EQ(CommandLine->Parms.mid(1), k.params) << JoinArguments(k.args.mid(1)).toStdString();
    }

    InitCommandLine({"prog", "/IMAGES", "/UPDATE+", "/AUTOUPDATE=/usr/bin/tarn brook", "guide.gde"});
    // The free Switch and ParamStr functions read the global CommandLine.
    EXPECT_TRUE(Switch("IMAGES"));
    EXPECT_EQ(ParamStr("UPDATE"), "+");
    EXPECT_EQ(ParamStr("AUTOUPDATE"), "/usr/bin/tarn brook");
    EXPECT_EQ(ParamStr(1), "guide.gde");
    EXPECT_EQ(ParamStr(2, "dflt"), "dflt");

    CommandLine.reset();
    // With no CommandLine, the lookups return their defaults.
    EXPECT_FALSE(Switch("IMAGES", true));
    EXPECT_EQ(ParamStr("X", "d"), "d");
}

TEST(CommandLine, StripProgramPath)
{
    // A quoted program path leaves the following space in place, while an unquoted one takes its
    // separating space with it.
    EXPECT_EQ(StripProgramPath(R"("C:\Program Files\T.exe" a b)"), " a b");
    EXPECT_EQ(StripProgramPath(R"(T.exe /IMAGES)"), "/IMAGES");
    EXPECT_EQ(StripProgramPath("T.exe"), "");
}
