// AmigaGuide databases read as Guides: detection, nodes and their navigation, inline codes, escapes, commands
// shown as text, re-flow, links into other files, and a converted Guide that reads back.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/amigaguide.h"
#include "core/document.h"
#include "core/writer.h"
#include "printers.h"
#include "testutil.h"

namespace {

std::unique_ptr<TDocument> read(const QByteArray& text, TReadLog* log = nullptr, const QString& file = QString())
{
    return TDocument::FromBytes(text, file, log);
}

QStringList notes(const TReadLog& log)
{
    QStringList l;
    for (const auto& n : log.Notes)
        l << QString::number(n.Line) + ": " + n.Text;
    return l;
}

TEST(AmigaGuide, ReadWhenTheFirstDirectiveIsDatabase)
{
    const struct {
        QByteArray text;
        bool amiga;
    } cases[] = {
        {"@DATABASE x.guide\n", true},
        {"@database\r\n", true},
        {"\n\nsome text\r\n@Database \"x\"\n@NODE MAIN\n", true},
        {"@TITLE t\n@DATABASE x\n", false},
        {"@DATABASEX\n", false},
        {"@{b}text\n@DATABASE\n", false}, // an inline code is no directive, but the "@" line is the first
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(IsAmigaGuide(QByteArrayView(c.text)), c.amiga);
        EXPECT_EQ(IsAmigaGuide(QStringView(QString::fromLatin1(c.text))), c.amiga);
    }
    // A Guide whose header holds @DATABASE later is still a Guide, and the reader refuses the word as before.
    EXPECT_THROW(read("@TITLE t\n@DATABASE x\n@NODE A\n"), EUnknownDirective);
}

const QByteArray TwoNodes = "@DATABASE demo.guide\n"
                            "@$VER: demo.guide 1.2 (12.12.2026)\n"
                            "@AUTHOR \"Jo Coder\"\n"
                            "@(C) 2026 Jo Coder\n"
                            "@REMARK written by hand\n"
                            "@INDEX Second\n"
                            "@NODE Intro \"Ignored title\"\n"
                            "Before MAIN in the file.\n"
                            "@ENDNODE\n"
                            "@NODE MAIN \"Demo Documentation\"\n"
                            "@{b}Welcome@{ub}, see @{\"Second page\" LINK second 12}.\n"
                            "Run @{\"the installer\" SYSTEM \"c:install\"} now.\n"
                            "@ENDNODE\n"
                            "@NODE second \"Second\"\n"
                            "@TOC Intro\n"
                            "Back to @{ \"the start\" link \"Main\" }.\n"
                            "@ENDNODE\n"
                            "Text after the last node is not shown.\n";

TEST(AmigaGuide, NodesLinksAndCommands)
{
    TReadLog log;
    auto doc = read(TwoNodes, &log);
    EXPECT_EQ(doc->NodeCount(), 3);
    EXPECT_EQ(doc->Title, "Demo Documentation");
    EXPECT_EQ(doc->Author, "Jo Coder");
    EXPECT_EQ(doc->Version, "demo.guide 1.2 (12.12.2026)");
    EXPECT_EQ(doc->Copyright, "2026 Jo Coder");
    EXPECT_EQ(doc->Index, "Second");
    TNode* main = doc->GetNode(u"main");
    TNode* intro = doc->GetNode(u"Intro");
    TNode* second = doc->GetNode(u"second");
    ASSERT_TRUE(main && intro && second);
    EXPECT_EQ(doc->FirstNode, main); // AmigaGuide opens at MAIN
    EXPECT_EQ(main->Text,
              QStringList({"@{b}Welcome@{ub}, see @{\"Second page\" LINK second}.", "Run the installer now."}));
    EXPECT_EQ(second->Text, QStringList({"Back to @{\"the start\" LINK Main}."}));
    EXPECT_EQ(intro->Text, QStringList({"Before MAIN in the file."}));

    // Browse goes through the nodes in file order; Contents leads to MAIN unless the node names another.
    EXPECT_EQ(intro->PrevNode, "");
    EXPECT_EQ(intro->NextNode, "MAIN");
    EXPECT_EQ(intro->TOCNode, "MAIN");
    EXPECT_EQ(main->PrevNode, "Intro");
    EXPECT_EQ(main->NextNode, "second");
    EXPECT_EQ(main->TOCNode, "");
    EXPECT_EQ(second->PrevNode, "MAIN");
    EXPECT_EQ(second->NextNode, "");
    EXPECT_EQ(second->TOCNode, "Intro");
    EXPECT_EQ(second->CMDs, QStringList({"@NODE second", "@PREV MAIN", "@TOC Intro"}));

    EXPECT_EQ(notes(log), QStringList({"1: AmigaGuide database read as a Guide",
                                       "12: SYSTEM command never run, its label shown as text: "
                                       "@{\"the installer\" SYSTEM \"c:install\"}"}));
    ASSERT_EQ(log.Refs.size(), 3u);
    EXPECT_EQ(log.Refs[0].Target, "second");
    EXPECT_EQ(log.Refs[1].What, TReadLog::Kind::TOC);
    EXPECT_EQ(log.Refs[2].Line, 16);
    EXPECT_EQ(log.IndexLine, 6);
}

TEST(AmigaGuide, InlineCodesAndEscapes)
{
    const struct {
        QByteArray line;
        QString text;
    } cases[] = {
        {"@{i}it@{ui} @{u}under@{uu} @{i}@{u}both@{ui}still@{uu}no", // underline shows as italic
         "@{i}it@{ui} @{i}under@{ui} @{i}bothstill@{ui}no"},
        {"@{b}@{i}x@{plain}y", "@{b}@{i}x@{ub}@{ui}y"},
        {"@{fg shine}red@{fg text} @{bg fill}@{APEN 3}x", "red x"},
        {"mail\\@host \\\\ and \\n @ alone", "mail@@host \\ and \\n @@ alone"},
        {"@ first", "@{}@@ first"},
        {"\\@{b} is literal", "@{}@@@{}{b} is literal"}, // "@@{" would read as "@" and a code
        {"a\tb", "a       b"},
        {"x@{line}y@{par}z", "x|y||z"},
        {"@{\"Quit\" quit} @{\"Rx\" RX \"a}b\"} @{\"bad", "Quit Rx @@@{}{\"bad"}, // labels of commands that never run
        {"@{\"a{b}\" LINK Main 3}", "@{\"a(b)\" LINK Main}"},
        {"@{unknown code}kept", "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        auto doc = read("@DATABASE d\n@NODE MAIN\n" + c.line + "\n@ENDNODE\n");
        EXPECT_EQ(doc->GetNode(u"MAIN")->Text.join(u'|'), c.text);
    }
}

TEST(AmigaGuide, EndNodeWithAnotherDirectiveOnItsLine)
{
    auto doc = read("@DATABASE d\n@NODE A\na\n@ENDNODE @NODE B \"b\"\nb\n@endnode\n@node C\nc\n");
    ASSERT_EQ(doc->NodeCount(), 3);
    EXPECT_EQ(doc->GetNode(u"B")->Text, QStringList({"b"}));
    EXPECT_EQ(doc->GetNode(u"C")->Text, QStringList({"c"})); // the end of the file ends the last node
    EXPECT_EQ(doc->FirstNode, doc->GetNode(u"A"));           // no MAIN: the first node
}

// Visible width of Guide text as the renderer shows it.
int width(const QString& line)
{
    int w = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.mid(i, 2) == "@@") {
            ++w;
            ++i;
        } else if (line.mid(i, 3) == "@{\"") {
            const qsizetype q = line.indexOf('"', i + 3);
            w += int(q - i - 3);
            i = line.indexOf('}', q);
        } else if (line.mid(i, 2) == "@{") {
            i = line.indexOf('}', i);
        } else {
            ++w;
        }
    }
    return w;
}

TEST(AmigaGuide, WrapModesReflowTo80Columns)
{
    QByteArray words;
    for (int i = 0; i < 30; ++i)
        words += "word" + QByteArray::number(i) + (i % 7 == 3 ? " @{\"a link label\" LINK Main} " : " ");
    const QByteArray body = words + "\n" + words + "\n\nshort\n";

    auto none = read("@DATABASE d\n@NODE Main\n" + body + "@ENDNODE\n");
    EXPECT_EQ(none->GetNode(u"Main")->Text.size(), 4);

    auto word = read("@DATABASE d\n@WORDWRAP\n@NODE Main\n" + body + "@ENDNODE\n");
    auto smart = read("@DATABASE d\n@NODE Main\n@SMARTWRAP\n" + body + "@ENDNODE\n");
    const QStringList w = word->GetNode(u"Main")->Text, s = smart->GetNode(u"Main")->Text;
    // Each line is a paragraph under @WORDWRAP (two of four lines each); under @SMARTWRAP lines up to an empty
    // line flow together (seven lines).
    EXPECT_EQ(w.size(), 10) << w.join("|").toStdString();
    EXPECT_EQ(s.size(), 9) << s.join("|").toStdString();
    EXPECT_EQ(w.mid(8), QStringList({"", "short"}));
    EXPECT_EQ(s.mid(7), QStringList({"", "short"}));
    EXPECT_EQ(w.filter(QRegularExpression("word29$")).size(), 2);
    EXPECT_EQ(s.filter(QRegularExpression("word29$")).size(), 1);
    for (const QStringList* lines : {&w, &s}) {
        QString all;
        for (const QString& line : *lines) {
            EXPECT_LE(width(line), AmigaGuideWrapWidth) << line.toStdString();
            EXPECT_FALSE(line.endsWith(' '));
            all += line + ' ';
        }
        // Nothing lost or split: the words read the same.
        EXPECT_EQ(all.simplified(), QString::fromLatin1(words + words + "short").simplified());
    }
}

// Re-flow at its edges: how the lines of a paragraph join (blanks, other control characters and line breaks at
// their ends), indentation, runs of blanks, words wider than a line, and the widths of codes and links.
TEST(AmigaGuide, ReflowJoinsAndBreaks)
{
    const QByteArray nine = "abcdefgh1  abcdefgh2  abcdefgh3  abcdefgh4  abcdefgh5  abcdefgh6  abcdefgh7  abcdefgh8  "
                            "abcdefgh9  abcdefghA";
    const QByteArray wide(85, 'y');
    const QByteArray seventyNine(79, 'w');
    const struct {
        const char* wrap;
        QByteArray body;
        QString text;
    } cases[] = {
        {"@SMARTWRAP", "alpha beta \ngamma delta\n\nepsilon \n", "alpha beta gamma delta||epsilon"},
        {"@SMARTWRAP", "alpha\x01\n  beta\x01\x02 \ngamma\n", "alpha beta gamma"},
        {"@SMARTWRAP", "one@{line}\ntwo\n", "one|two"}, // a heading stays apart from its paragraph
        {"@SMARTWRAP", "one @{line}  \ntwo\nthree\n", "one|two three"},
        {"@SMARTWRAP", "one\n@{line}two\n", "one|two"},
        {"@SMARTWRAP", "one@{line}two\nthree @{par}four\n", "one|two three||four"},
        {"@SMARTWRAP", "  indented\n    next  \n", "  indented next"},
        {"@SMARTWRAP", "   \n\t\nx\n", "||x"},
        {"@SMARTWRAP", nine + "\n",
         "abcdefgh1 abcdefgh2 abcdefgh3 abcdefgh4 abcdefgh5 abcdefgh6 abcdefgh7 abcdefgh8|"
         "abcdefgh9 abcdefghA"},
        {"@WORDWRAP", nine + "\n" + nine + "\n",
         "abcdefgh1 abcdefgh2 abcdefgh3 abcdefgh4 abcdefgh5 abcdefgh6 "
         "abcdefgh7 abcdefgh8|abcdefgh9 abcdefghA|abcdefgh1 abcdefgh2 "
         "abcdefgh3 abcdefgh4 abcdefgh5 abcdefgh6 abcdefgh7 abcdefgh8|"
         "abcdefgh9 abcdefghA"},
        {"@SMARTWRAP", "x " + wide + " z\n", "x|" + QString(wide) + "|z"},
        {"@SMARTWRAP", seventyNine + " @{b}@{ub}\n", QString(seventyNine) + " @{b}@{ub}"},
        {"@SMARTWRAP", seventyNine + "\n@{b}v@{ub}\n", QString(seventyNine) + "|@{b}v@{ub}"},
        {"@SMARTWRAP", QByteArray(70, 'w') + " @{\"label\" LINK a} \\@b\n", // 79 columns
         QString(70, 'w') + " @{\"label\" LINK a} @@b"},
        {"@SMARTWRAP", QByteArray(72, 'w') + " @{\"label\" LINK a} \\@b\n", // 81 columns
         QString(72, 'w') + " @{\"label\" LINK a}|@{}@@b"},                 // a line that begins with an at sign
        {"@SMARTWRAP", QByteArray(72, 'w') + " \\@\\@ x\n", QString(72, 'w') + " @@@@ x"},
        {"@WORDWRAP", "alpha\x01\n", "alpha"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        auto doc = read("@DATABASE d\n" + QByteArray(c.wrap) + "\n@NODE MAIN\n" + c.body + "@ENDNODE\n");
        EXPECT_EQ(doc->GetNode(u"MAIN")->Text.join(u'|'), c.text);
    }
}

// Commands other than LINK never run: one that opens a web address becomes a link to it, any other shows its
// label. A label may hold quotation marks.
TEST(AmigaGuide, CommandsShowTheirLabels)
{
    const struct {
        QByteArray code;
        QString text;
        QString note;
    } cases[] = {
        {"@{\"Home page\" SYSTEM \"OpenURL https://example.org/a_b?x=1\"}",
         "@{\"Home page\" LINK https://example.org/a_b?x=1}",
         "SYSTEM command shown as a link to https://example.org/a_b?x=1"},
        {"@{\"Site\" RUN \"c:openurl http://example.org\"}", "@{\"Site\" LINK http://example.org}",
         "RUN command shown as a link to http://example.org"},
        {"@{\"Site\" RX \"browse.rexx https://x.org/\"}", "@{\"Site\" LINK https://x.org/}",
         "RX command shown as a link to https://x.org/"},
        {"@{\"Install\" SYSTEM \"c:install\"}", "Install", "SYSTEM command never run, its label shown as text"},
        {"@{\"Beep\" BEEP}", "Beep", "BEEP command never run, its label shown as text"},
        {"@{\"Quit\" QUIT https://example.org}", "Quit", "QUIT command never run, its label shown as text"},
        {"@{\"\"Word\"\" LINK Other}", "@{\"\"Word\"\" LINK Other}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        TReadLog log;
        auto doc = read("@DATABASE d\n@NODE MAIN\n" + c.code + "\n@ENDNODE\n@NODE Other\n@ENDNODE\n", &log);
        EXPECT_EQ(doc->GetNode(u"MAIN")->Text.join(u'|'), c.text);
        const QStringList n = notes(log);
        if (c.note.isEmpty())
            EXPECT_EQ(n.size(), 1) << n.join('|').toStdString();
        else
            EXPECT_TRUE(n.size() == 2 && n[1].startsWith("3: " + c.note)) << n.join('|').toStdString();
    }
}

// Databases written in another character set: read with the one chosen, ISO 8859-1 when none is.
TEST(AmigaGuide, Encodings)
{
    const QByteArray polish = "@DATABASE d\n@NODE MAIN \"Za\xbf\xf3\xb3\xe6\"\ng\xea\xb6l\xb1 ja\xbc\xf1\n@ENDNODE\n";
    auto latin1 = TDocument::FromBytes(polish, QString());
    EXPECT_EQ(latin1->GetNode(u"MAIN")->Text,
              QStringList{QString::fromUtf8("g\xc3\xaa\xc2\xb6l\xc2\xb1 ja\xc2\xbc\xc3\xb1")});
    TReadOptions options;
    options.Encoding = "ISO-8859-2";
    auto latin2 = TDocument::FromBytes(polish, QString(), nullptr, options);
    EXPECT_EQ(latin2->GetNode(u"MAIN")->Text, QStringList{QString::fromUtf8("gęślą jaźń")});
    // A Guide keeps its own rules.
    auto guide = TDocument::FromBytes("@NODE A\ncaf\xe9\n", QString(), nullptr, options);
    EXPECT_EQ(guide->FirstNode->Text, QStringList{QString::fromUtf8("café")});
    options.Encoding = "no-such-set";
    EXPECT_THROW(TDocument::FromBytes(polish, QString(), nullptr, options), EParserError);
}

TEST(AmigaGuide, LinksIntoOtherFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::writeFile(dir.filePath("Other_Doc.Guide"), "@DATABASE o\n@NODE MAIN\nx\n@ENDNODE\n"));
    const QByteArray text = "@DATABASE d\n@NODE MAIN\n"
                            "@{\"there\" LINK other_doc.guide/Main} @{\"gone\" LINK gone.guide/MAIN}\n"
                            "@{\"far\" LINK Work:docs/other_doc.guide/main} @{\"sub\" LINK docs/other_doc.guide/main}\n"
                            "@ENDNODE\n";
    TReadLog log;
    auto doc = read(text, &log, dir.filePath("demo.guide"));
    EXPECT_EQ(doc->GetNode(u"MAIN")->Text, QStringList({"@{\"there\" LINK other_doc.guide/Main} gone", "far sub"}));
    EXPECT_EQ(log.Notes.size(), 4u); // the database and the three links shown as text

    const auto link = FileLinkTarget(doc->FileName, u"OTHER DOC.GUIDE/MAIN"); // as the renderer's anchor has it
    ASSERT_TRUE(link);
    EXPECT_EQ(link->File, dir.filePath("Other_Doc.Guide"));
    EXPECT_EQ(link->Node, "MAIN");
    EXPECT_FALSE(FileLinkTarget(doc->FileName, u"gone.guide/main"));
    EXPECT_FALSE(FileLinkTarget(doc->FileName, u"../x/other_doc.guide/main"));
    EXPECT_FALSE(FileLinkTarget(QString(), u"other_doc.guide/main"));

    // Without a file there is nothing beside it: every file link is text.
    EXPECT_EQ(read(text)->GetNode(u"MAIN")->Text, QStringList({"there gone", "far sub"}));
}

TEST(AmigaGuide, DuplicateNodesAndNames)
{
    try {
        read("@DATABASE d\n@NODE A\n@ENDNODE\n@NODE a\n@ENDNODE\n");
        ADD_FAILURE() << "duplicates read";
    } catch (const EParserError& e) {
        EXPECT_EQ(e.message(), "Duplicates not allowed");
        EXPECT_EQ(e.Line(), 4);
    }
    TReadLog log;
    auto doc = read("@DATABASE d\n@NODE \"Caf\xe9 Menu\"\n@{\"x\" LINK caf\xe9_menu}\n@ENDNODE\n", &log);
    EXPECT_TRUE(doc->NameFix);
    EXPECT_EQ(doc->GetNode(u"Caf Menu")->Text, QStringList({"@{\"x\" LINK caf menu}"}));
    EXPECT_EQ(log.Fixes.size(), 2u);
}

TEST(AmigaGuide, ConvertedGuideReadsBackTheSame)
{
    auto doc = read(TwoNodes);
    const std::optional<QByteArray> text = GuideText(*doc, [](const QString&, QChar) { return true; });
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->startsWith("@TITLE Demo Documentation\r\n@AUTHOR Jo Coder\r\n"));
    auto again = TDocument::FromBytes(*text, QString()); // the strict Guide reader
    EXPECT_EQ(again->NodeCount(), doc->NodeCount());
    EXPECT_EQ(again->FirstNode->NodeName, "MAIN");
    for (TNode* n : doc->Nodes) {
        TNode* m = again->GetNode(n->NodeName);
        ASSERT_NE(m, nullptr);
        m->Trim(); // the empty lines around the separator
        n->Trim();
        EXPECT_EQ(m->Text, n->Text);
        EXPECT_EQ(m->NextNode, n->NextNode);
        EXPECT_EQ(m->PrevNode, n->PrevNode);
        EXPECT_EQ(m->TOCNode, n->TOCNode);
    }
}

} // namespace
