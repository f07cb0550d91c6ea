// Saving with the layout kept: what was not changed is written back byte for byte, what was changed in the
// writer's form, and every saved text reads back as the document that was saved.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <functional>

#include "core/docedit.h"
#include "core/document.h"
#include "core/layout.h"
#include "core/relink.h"
#include "core/writer.h"
#include "printers.h"
#include "testutil.h"

namespace {

// Everything a reader gives, in a form that compares and prints: header, first node, nodes by key (trimmed,
// "<None>" as no link, the directive lines the writer writes), BLOBs.
QString Dump(const TDocument& doc)
{
    // The second arg call fills %6 with Date, and the third fills %7 and %8.
    QString out;
    out += QStringLiteral("title=%1|author=%2|version=%3|build=%4|copyright=%5|date=%6/%7|index=%8\n")
               .arg(doc.Title, doc.Author, doc.Version, doc.Build, doc.Copyright)
               .arg(doc.Date)
               .arg(doc.DateText, doc.Index);
    out += QStringLiteral("header cmds: ") + doc.HeaderCMDs.join(u'|') + u'\n';
    out += QStringLiteral("first: ") + (doc.FirstNode ? doc.FirstNode->NodeName : QString()) + u'\n';
    // Nodes and BLOBs are keyed by NameKey in a QMap, so the order of the file does not change the
    // dump.
    QMap<QString, const TNode*> nodes;
    for (const TNode* n : doc.Nodes)
        nodes.insert(NameKey(n->NodeName), n);
    // Maps NoneStr to empty, so "<None>" and a missing link dump the same.
    auto link = [](const QString& v) { return v == NoneStr ? QString() : v; };
    for (const TNode* n : nodes) {
        // A trimmed copy is dumped, so trailing blank lines and blanks at line ends do not count
        // as differences.
        TNode t;
        t.Assign(*n);
        t.Trim();
        out += QStringLiteral("node %1 next=%2 prev=%3 toc=%4\n")
                   .arg(t.NodeName, link(t.NextNode), link(t.PrevNode), link(t.TOCNode));
        // Only directives the writer keeps are listed, so unknown ones kept by a lenient read do
        // not spoil the comparison.
        for (const QString& c : t.CMDs)
            if (WriterKeepsCmd(c))
                out += QStringLiteral("  cmd ") + c + u'\n';
        for (const QString& l : t.Text)
            out += QStringLiteral("  | ") + l + u'\n';
    }
    QMap<QString, const TBLOB*> blobs;
    for (const TBLOB* b : doc.BLOBs())
        blobs.insert(NameKey(b->Name), b);
    for (const TBLOB* b : blobs)
        out += QStringLiteral("blob %1 %2\n").arg(b->Name, QString::fromLatin1(b->Data.toHex()));
    return out;
}

std::unique_ptr<TDocument> Read(const QByteArray& bytes, bool lenient = false)
{
    return TDocument::FromBytes(bytes, QStringLiteral("t.gde"), nullptr, TReadOptions{lenient, {}});
}

// Reads the way the window offers it: strictly, and leniently when the reader stops at an unknown directive.
std::unique_ptr<TDocument> ReadAnyhow(const QByteArray& bytes)
{
    try {
        return Read(bytes);
    } catch (const EUnknownDirective&) {
        // Only an unknown directive leads to the lenient retry; any other parser error goes on to
        // the caller.
        return Read(bytes, true);
    }
}

QByteArray KeepLayout(TDocument& doc, const TAskUtf8& ask = {})
{
    // true asks for the layout-keeping form. No value means the ask callback refused; the test
    // then fails here and goes on with empty bytes.
    const std::optional<QByteArray> out = GuideText(doc, ask, true);
    EXPECT_TRUE(out.has_value());
    return out.value_or(QByteArray());
}

// The saved text reads back as the document that was saved.
void ExpectReadsBack(const QByteArray& saved, const TDocument& doc)
{
    // The read back uses ReadAnyhow because a kept layout can hold directives that a strict read
    // refuses.
    const auto again = ReadAnyhow(saved);
    EXPECT_EQ(Dump(*again), Dump(doc));
}

QStringList Lines(const QByteArray& bytes)
{
    QStringList out;
    // The lines are split with the reader's own decoder and line splitter, so the kind of line end
    // is not compared.
    const QString text = DecodeGuideText(bytes);
    for (QStringView l : SplitGuideLines(text))
        out << l.toString();
    return out;
}

// The lines only a has and the lines only b has, after the longest run of lines both share.
std::pair<QStringList, QStringList> Diff(const QStringList& a, const QStringList& b)
{
    const qsizetype n = a.size(), m = b.size();
    // t[i][j] is the length of the longest common subsequence of a[i..] and b[j..]. For example,
    // a={x,y} and b={y} give t[0][0]=1.
    std::vector<std::vector<int>> t(size_t(n + 1), std::vector<int>(size_t(m + 1), 0));
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
    QStringList gone, added;
    qsizetype i = 0, j = 0;
    // Equal lines advance both lists. Otherwise a[i] goes to gone when skipping it keeps at least
    // as long a common run, so on a tie removals come before additions.
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j])
            ++i, ++j;
        else if (j == m || (i < n && t[i + 1][j] >= t[i][j + 1]))
            gone << a[i++];
        else
            added << b[j++];
    }
    return {gone, added};
}

// The authored separator is 80 characters long, while the writer's form, seen in added nodes, is
// 78.
const QString kSep80 = QStringLiteral("@") + QString(79, u'-');
const QString kSep78 = QStringLiteral("@") + QString(77, u'-');

// A Guide as an author keeps it: LF line ends, directives in lower case, comments before the first node and in
// nodes, 80-character separators, blanks inside a link code.
QByteArray Authored()
{
    const QStringList lines = {
        QStringLiteral("@REM Kept under version control: do not reformat."),
        QStringLiteral("This text before the first node is a comment."),
        QStringLiteral("@title  Layout Test "),
        QStringLiteral("@author someone"),
        QStringLiteral("@date 2021-03-07"),
        QStringLiteral("@index INDEX"),
        QString(),
        kSep80,
        QStringLiteral("@node MAIN"),
        QStringLiteral("@next PAGE_TWO"),
        QStringLiteral("@toc MAIN"),
        QStringLiteral("@{c}@{h1}Main page"),
        QString(),
        QStringLiteral("First line.   "),
        QStringLiteral("Second line."),
        QStringLiteral("@-- a comment inside the node"),
        QStringLiteral("See @{ \"page two\" LINK PAGE_TWO } for more."),
        QString(),
        kSep80,
        QStringLiteral("@node PAGE_TWO"),
        QStringLiteral("@prev MAIN"),
        QStringLiteral("@toc MAIN"),
        QStringLiteral("Page two text."),
        QStringLiteral("Back to @{\"main\" LINK MAIN}."),
        QString(),
        kSep80,
        QStringLiteral("@node INDEX"),
        QStringLiteral("@toc MAIN"),
        QStringLiteral("@{h2}Index"),
        QStringLiteral("@{\"Main\" LINK MAIN}"),
        QStringLiteral("@{\"Page two\" LINK PAGE_TWO}"),
    };
    // Joined with LF and ended with one. Every line is ASCII, so Latin-1 gives the same bytes.
    return (lines.join(u'\n') + u'\n').toLatin1();
}

// The node editor's OK on node with its text changed by edit.
void EditNode(TDocument& doc, const QString& name, const std::function<void(QStringList&)>& edit)
{
    // The name must be that of an existing node.
    TNode* node = doc.GetNode(name);
    // The editor shows the directive lines followed by the text, and edit works on that one list.
    QStringList lines = node->CMDs + node->Text;
    edit(lines);
    TNodeEdit e = PrepareNodeEdit(doc, *node, lines);
    CommitNodeEdit(doc, e, true);
}

} // namespace

TEST(Layout, OpenAndSaveGivesTheSameBytes)
{
    QStringList files;
    QStringList roots = {testutil::data(QString()), QStringLiteral(TB_SOURCE_DIR "/app/help")};
    if (testutil::hasCorpus())
        roots << testutil::corpus(QStringLiteral("guides"));
    for (const QString& root : roots)
        for (QDirIterator it(root, {QStringLiteral("*.gde"), QStringLiteral("*.guide")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            files << it.next();
    // At least four files are required, so a search that finds nothing cannot pass.
    ASSERT_GE(files.size(), 4);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray bytes = testutil::readFile(file);
        std::unique_ptr<TDocument> doc;
        try {
            doc = ReadAnyhow(bytes);
        } catch (const EParserError&) {
            continue; // fixtures of reader errors
        }
        if (!doc->Layout)
            continue; // AmigaGuide databases
        // An unchanged document must be saved back to exactly the bytes it came from.
        EXPECT_EQ(KeepLayout(*doc), bytes);
    }
}

TEST(Layout, EveryFormOfTextComesBackByteForByte)
{
    // This text mixes CR LF, CR and LF line ends, has a link target with blanks and has no final
    // line end.
    const QByteArray body = "@title x\r\n@node A\rtext\n\n@node B\r\n@{\"a\" LINK  A }\r\nlast line without end";
    const QByteArray utf8 = QStringLiteral("@node A\ncopyright \u00a9 and a block \u2597\n").toUtf8();
    QStringEncoder le(QStringConverter::Utf16LE), be(QStringConverter::Utf16BE);
    const QString utf16 = QStringLiteral("@TITLE wide\r\n@NODE A\r\n\u2597 text\r\n");
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"mixed line ends, no final line end", body},
        {"Spectrum bytes", QByteArray("@node A\n\x7f 1990 \x80\x8f\x90\n")},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-8 without mark", utf8},
        {"UTF-16 LE", "\xFF\xFE" + QByteArray(le.encode(utf16))},
        {"UTF-16 BE", "\xFE\xFF" + QByteArray(be.encode(utf16))},
        {"only a node line", "@NODE A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = Read(c.bytes);
        // Each of these texts is read with a layout, so the comparison below is of kept bytes.
        ASSERT_TRUE(doc->Layout);
        EXPECT_EQ(KeepLayout(*doc), c.bytes);
    }
}

TEST(Layout, OneEditChangesOnlyItsLines)
{
    // The data line the writer must add for the three bytes 0, 1 and 2.
    const QString bytesOfLogo = QStringLiteral("AAEC");
    const struct {
        const char* what;
        std::function<void(TDocument&)> edit;
        QStringList gone, added;
    } cases[] = {
        {"text",
         [](TDocument& d) {
             // Each case names only the lines that leave and the lines that arrive. Lines the edit
             // rewrites take the writer's upper-case form, while every other line stays as
             // authored.
             EditNode(d, "MAIN", [](QStringList& l) { l.replace(l.indexOf("Second line."), "Second line, edited."); });
         },
         {"Second line."},
         {"Second line, edited."}},
        {"heading",
         [](TDocument& d) { d.GetNode(u"MAIN")->Text[0] = QStringLiteral("@{c}@{h1}The Main Page"); },
         {"@{c}@{h1}Main page"},
         {"@{c}@{h1}The Main Page"}},
        {"link",
         [](TDocument& d) {
             EditNode(d, "PAGE TWO", [](QStringList& l) {
                 l.replace(l.indexOf("Page two text."), "Page two text, see @{\"the index\" LINK INDEX}.");
             });
         },
         {"Page two text."},
         {"Page two text, see @{\"the index\" LINK INDEX}."}},
        {"rename",
         [](TDocument& d) {
             // A rename also rewrites each @next and LINK that names the node. The link code keeps
             // its leading blank but loses the blank before the closing brace.
             EditNode(d, "PAGE TWO", [](QStringList& l) { l[0] = QStringLiteral("@NODE SECOND_PAGE"); });
         },
         {"@next PAGE_TWO", "See @{ \"page two\" LINK PAGE_TWO } for more.", "@node PAGE_TWO",
          "@{\"Page two\" LINK PAGE_TWO}"},
         {"@NEXT SECOND_PAGE", "See @{ \"page two\" LINK SECOND_PAGE} for more.", "@NODE SECOND_PAGE",
          "@{\"Page two\" LINK SECOND_PAGE}"}},
        {"relink", [](TDocument& d) { Relink(d); }, {}, {"@NEXT INDEX", "@PREV PAGE_TWO"}},
        {"picture inserted",
         [](TDocument& d) {
             d.AddBLOB(QByteArray("\x00\x01\x02", 3), QStringLiteral("logo"));
             EditNode(d, "INDEX",
                      [](QStringList& l) { l.insert(l.indexOf("@{h2}Index") + 1, "@IMAGE \"DATA:logo\""); });
         },
         {},
         {"@IMAGE \"DATA:logo\"", "", "@DATA \"logo\"", bytesOfLogo}},
        {"node added",
         [](TDocument& d) { AddNewNode(d, QStringLiteral("NEW PAGE"), QString(), QString(), QStringLiteral("MAIN")); },
         {},
         {"", kSep78, "", "@NODE NEW_PAGE", "@TOC MAIN"}},
        {"node deleted",
         [](TDocument& d) { d.Nodes.Remove(u"PAGE TWO"); },
         {"@node PAGE_TWO", "@prev MAIN", "@toc MAIN", "Page two text.", "Back to @{\"main\" LINK MAIN}.", "", kSep80},
         {}},
        {"title", [](TDocument& d) { d.Title = QStringLiteral("Kept"); }, {"@title  Layout Test "}, {"@TITLE Kept"}},
        {"author added to a header without one",
         [](TDocument& d) {
             // With no author, the @author line gives way to the new @VERSION line.
             d.Author.clear();
             d.Version = QStringLiteral("2");
         },
         {"@author someone"},
         {"@VERSION 2"}},
        {"node name changed in letter case only",
         [](TDocument& d) { d.GetNode(u"INDEX")->NodeName = QStringLiteral("Index"); },
         {"@node INDEX"},
         {"@NODE Index"}},
        {"link removed", [](TDocument& d) { d.GetNode(u"MAIN")->TOCNode.clear(); }, {"@toc MAIN"}, {}},
    };
    const QByteArray original = Authored();
    const QStringList before = Lines(original);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh read of the same text.
        auto doc = Read(original);
        c.edit(*doc);
        const QByteArray saved = KeepLayout(*doc);
        const auto [gone, added] = Diff(before, Lines(saved));
        EXPECT_EQ(gone, c.gone);
        EXPECT_EQ(added, c.added);
        // The authored text uses LF only, so a CR LF would mean a line end was not kept.
        EXPECT_FALSE(saved.contains("\r\n")) << "the file's line ends stay";
        ExpectReadsBack(saved, *doc);
    }
}

TEST(Layout, NewLinesEndLikeTheFile)
{
    // The last line has no line end: a node added after it gets one first; the file's own line end is CR.
    auto doc = Read("@node A\rone\rtwo");
    AddNewNode(*doc, QStringLiteral("B"), QString(), QString(), QString());
    // "two" first gets a CR, and each new line then ends with CR like the rest of the file.
    EXPECT_EQ(KeepLayout(*doc), "@node A\rone\rtwo\r\r" + kSep78.toLatin1() + "\r\r@NODE B\r");

    // A changed line keeps its own line end.
    doc = Read("@node A\r\none\ntwo\r\n");
    doc->GetNode(u"A")->Text[0] = QStringLiteral("ONE");
    // "ONE" keeps the CR LF of its own line, and "two" keeps both of its own line ends.
    EXPECT_EQ(KeepLayout(*doc), "@node A\r\nONE\ntwo\r\n");
}

TEST(Layout, EncodingStaysWhileTheFileCanCarryTheText)
{
    const QByteArray spectrum("@node A\nblock \x80\nplain\n");
    int asked = 0;
    // Both callbacks count each question; the comma operator then returns the answer.
    const TAskUtf8 yes = [&](const QString&, QChar) { return ++asked, true; };
    const TAskUtf8 no = [&](const QString&, QChar) { return ++asked, false; };

    auto doc = Read(spectrum);
    doc->GetNode(u"A")->Text[1] = QStringLiteral("plain \u2597 \u00a9");
    // The block and "©" have Spectrum codes, so they are written as one byte each and no question
    // is asked.
    EXPECT_EQ(KeepLayout(*doc, yes), QByteArray("@node A\nblock \x80\nplain \x84 \x7f\n"));
    EXPECT_EQ(asked, 0) << "Spectrum characters need no question";

    doc = Read(spectrum);
    doc->GetNode(u"A")->Text[1] = QStringLiteral("caf\u00e9");
    // "é" has no Spectrum code. Refusing UTF-8 gives no text at all, while accepting it rewrites
    // the whole file as UTF-8 with a mark, which turns the existing byte \x80 into \xC2\x80.
    EXPECT_FALSE(GuideText(*doc, no, true).has_value());
    EXPECT_EQ(asked, 1);
    const QByteArray utf8 = KeepLayout(*doc, yes);
    EXPECT_EQ(utf8, QByteArray("\xEF\xBB\xBF@node A\nblock \xC2\x80\ncaf\xC3\xA9\n"));
    ExpectReadsBack(utf8, *doc);

    asked = 0;
    // A file that is already UTF-8 can carry any text, so no question is asked.
    doc = Read(QByteArray("\xEF\xBB\xBF@node A\nx\n"));
    doc->GetNode(u"A")->Text[0] = QStringLiteral("caf\u00e9");
    EXPECT_EQ(KeepLayout(*doc, yes), QByteArray("\xEF\xBB\xBF@node A\ncaf\xC3\xA9\n"));
    EXPECT_EQ(asked, 0) << "a UTF-8 file stays UTF-8";
}

TEST(Layout, CommentsAndUnknownDirectivesStayWhereTheyWere)
{
    const QByteArray text = "@REM top\n@title T\n@FOO keep me\n@node A\n@PREVIOUS B\n@BAR x\none\n@-- note\ntwo\n"
                            "@node B\nb\n";
    // The lenient read is needed for @FOO, @PREVIOUS and @BAR, which stay where they were on
    // saving.
    auto doc = Read(text, true);
    // Text[1] is "two": the comment "@-- note" is not in Text, yet it stays between the lines
    // around it.
    doc->GetNode(u"A")->Text[1] = QStringLiteral("TWO");
    doc->GetNode(u"A")->Text.insert(0, QStringLiteral("zero"));
    const QByteArray saved = KeepLayout(*doc);
    EXPECT_EQ(saved, "@REM top\n@title T\n@FOO keep me\n@node A\n@PREVIOUS B\n@BAR x\nzero\none\n@-- note\nTWO\n"
                     "@node B\nb\n");
    ExpectReadsBack(saved, *doc);
}

TEST(Layout, FirstNodeMovesWithItsLines)
{
    auto doc = Read(Authored());
    doc->FirstNode = doc->GetNode(u"INDEX");
    const QByteArray saved = KeepLayout(*doc);
    const QStringList lines = Lines(saved);
    // The node's lines move to just after the header, following its blank line and separator.
    EXPECT_EQ(lines.indexOf("@node INDEX"), lines.indexOf("@index INDEX") + 3);
    ExpectReadsBack(saved, *doc);
}

TEST(Layout, WriterFormStaysForDocumentsWithoutALayout)
{
    auto doc = Read(Authored());
    // Without the layout flag, the output is the writer's form: CR LF, upper-case directives and a
    // trimmed title.
    const QByteArray normal = GuideText(*doc, {}).value();
    EXPECT_NE(normal, Authored());
    EXPECT_TRUE(normal.startsWith("@TITLE Layout Test\r\n"));

    TDocument fresh;
    fresh.AddNode(QStringLiteral("A"))->Text << QStringLiteral("x");
    // A document never read from text has no layout, so both forms give the same bytes.
    EXPECT_EQ(GuideText(fresh, {}, true).value(), GuideText(fresh, {}).value());

    // A binary Guide is written in the writer's form.
    QTemporaryDir dir;
    const QString gdz = dir.filePath(QStringLiteral("a.gdz"));
    auto packed = Read(Authored());
    // A saved and reloaded binary Guide has no layout to keep.
    ASSERT_TRUE(SaveGuide(*packed, gdz, {}, TB_GUIDE_KEY, true));
    EXPECT_FALSE(LoadGuide(gdz, TB_GUIDE_KEY)->Layout);

    // A save in the writer's form forgets the layout: the file no longer has it.
    const QString gde = dir.filePath(QStringLiteral("a.gde"));
    ASSERT_TRUE(SaveGuide(*doc, gde, {}));
    // Saving in the writer's form clears the document's Layout.
    EXPECT_FALSE(doc->Layout);
}
