/*
 * Tests the Guide reader, which builds a TDocument from a list of lines, raw bytes, an I/O device
 * or a file, and also covers TNode parsing, BLOB sections, text decoding and the base64 helpers.
 * Most cases read a document through the read/readError helpers. They then compare header fields,
 * node names and text, or the EParserError message and 1-based line. Cases that touch the
 * filesystem write into a QTemporaryDir, and each one checks that bad files are refused with an
 * error rather than read as empty Guides. The random-bytes case requires that any input either
 * reads or throws EParserError.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "core/document.h"
#include "core/zipstream.h"
#include "printers.h"
#include "testutil.h"

namespace {

// Reads lines held in memory with an empty file name; any parser error goes on to the caller.
std::unique_ptr<TDocument> read(const QStringList& lines)
{
    return std::make_unique<TDocument>(lines, QString());
}

// The message and line of the reader's error for lines, or an empty message when they read.
std::pair<QString, int> readError(const QStringList& lines)
{
    try {
        read(lines);
    } catch (const EParserError& e) {
        return {e.message(), e.Line()};
    }
    // Reaching here means the lines read without error, so the message is empty and the line is
    // zero.
    return {};
}

TEST(DocumentReader, HeaderLines)
{
    // Directive names match in any letter case. A line before the first node may be a comment, a
    // bare "@", a separator or plain text, and none of these stops the header. "@title  My Guide "
    // keeps " My Guide ": only the first space after the token is dropped.
    auto header =
        read({"@title  My Guide ", "@REM anything", "@REM", "just text", "@", "@-----", "@AUTHOR x", "@NODE Main"});
    EXPECT_EQ(header->Title, " My Guide ");
    EXPECT_EQ(header->Author, "x");
    EXPECT_EQ(header->NodeCount(), 1);
}

TEST(DocumentReader, ATextWithoutNodesIsNoGuide)
{
    // Both an empty text and a header with no @NODE are refused, with the same message.
    EXPECT_EQ(readError({}).first, "The text holds no nodes: it is not a Guide");
    EXPECT_EQ(readError({"@TITLE Only a header", "@AUTHOR x"}).first, "The text holds no nodes: it is not a Guide");

    // Files from elsewhere renamed to .gde: each is refused under its own name, not read as an empty Guide.
    QByteArray noise(4096, '\0');
    // A fixed-seed linear congruential generator makes the noise the same on every run, so a
    // failure reproduces.
    uint32_t seed = 99;
    for (char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    const struct {
        const char* what;
        QByteArray bytes;
    } files[] = {
        {"empty", ""},
        {"passwd", "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"},
        {"noise", noise},
        {"png", QByteArray::fromHex("89504E470D0A1A0A0000000D49484452000000010000000108060000001F15C489")},
        {"header only", "@TITLE T\r\n@AUTHOR A\r\n"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("x.gde");
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        // Every case overwrites the same x.gde, so the message below is the same each time.
        ASSERT_TRUE(testutil::writeFile(path, f.bytes));
        try {
            TDocument doc(path);
            ADD_FAILURE() << "read as a Guide with " << doc.NodeCount() << " nodes";
        } catch (const EParserError& e) {
            // For a file, the message names it by file name instead of "The text".
            EXPECT_EQ(e.message(), "x.gde holds no nodes: it is not a Guide");
        }
        // Reading the same bytes from memory must be refused too.
        EXPECT_THROW(TDocument::FromBytes(f.bytes, path), EParserError);
    }
}

TEST(DocumentReader, HeaderValues)
{
    // A repeated @TITLE keeps the last value. @INDEX keeps its underscore as written, while the
    // node is stored as "Main Menu", so GetNode on the raw index finds nothing.
    auto doc = read({"@TITLE t", "@TITLE later", "@VERSION 1", "@BUILD b", "@COPYRIGHT c", "@INDEX Main_Menu",
                     "@DATE 2021-03-07", "@NODE Main_Menu"});
    EXPECT_EQ(doc->Title, "later");
    EXPECT_EQ(doc->Version, "1");
    EXPECT_EQ(doc->Build, "b");
    EXPECT_EQ(doc->Copyright, "c");
    EXPECT_EQ(doc->Index, "Main_Menu");
    EXPECT_EQ(doc->GetNode(doc->Index), nullptr);
    EXPECT_EQ(doc->DateValue(), QDate(2021, 3, 7));
    // Date holds the parsed date as a number next to DateValue().
    EXPECT_DOUBLE_EQ(doc->Date, 44262.0);

    // A day-first date is not parsed, and Date stays 0.
    EXPECT_EQ(read({"@DATE 07/03/2021", "@NODE A"})->Date, 0);
    EXPECT_EQ(read({"@INDEX", "@NODE A"})->Index, QString());
    // Slashes for hyphens, as some authors write the date; not a mixture of the two.
    EXPECT_EQ(read({"@DATE 2021/03/03", "@NODE A"})->DateValue(), QDate(2021, 3, 3));
    EXPECT_EQ(read({"@DATE 2021/3/3", "@NODE A"})->DateValue(), QDate(2021, 3, 3));
    // Mixed separators are not parsed, but the text is kept as written in DateText.
    EXPECT_EQ(read({"@DATE 2021/03-03", "@NODE A"})->DateText, "2021/03-03");
}

TEST(DocumentReader, ErrorsWithLines)
{
    // Each case gives the lines, the expected message and the 1-based line the error names. @NEXT
    // and @DATA are node-only tokens, so they are unknown in the header. Duplicate node names
    // clash regardless of letter case, with underscore and space as equals. BLOB names clash
    // regardless of letter case. The line reported is always that of the second occurrence.
    struct Case {
        QStringList lines;
        QString message;
        int line;
    } cases[] = {
        {{"@TITLE x", "@REMARK x"}, "Unknown document token: REMARK", 2},
        {{"@NEXT x"}, "Unknown document token: NEXT", 1},
        {{"@DATA x"}, "Unknown document token: DATA", 1},
        {{"@NODE A", "text", "@REM x"}, "Unknown node token: REM", 3},
        {{"@NODE A", "@node b", "@NODE B"}, "Duplicates not allowed", 3},
        {{"@NODE Main_Menu", "@NODE main menu"}, "Duplicates not allowed", 2},
        {{"@NODE A", "", "@DATA x", "QUJD", "", "@DATA X", "QUJD"}, "Duplicates not allowed", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.join(" | ").toStdString());
        const auto [message, line] = readError(c.lines);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(line, c.line);
    }
}

TEST(DocumentReader, NodeLines)
{
    auto doc = read({"@NODE Main_Menu", "@NEXT <None>", "@PREV <none>", "@TOC  Contents_Page ", "@NEXT",
                     "Go @{\"the index\" LINK Index_Page} now", "@{\"x\" link Index_Page}", "@@dropped", "@(dropped",
                     "@IMAGE", "@IMAGE DATA:logo", "@code", "@ENDCODE  ", "@-----", "", "@node Second",
                     "@{\"a LINK b\" LINK  My_Node } and @{b}@{\"y\" LINK Caf}"});
    // Lookup ignores letter case and outer blanks.
    TNode* n = doc->GetNode(u"main menu ");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(doc->FirstNode, n);
    EXPECT_EQ(n->NodeName, "Main Menu");
    EXPECT_EQ(n->Document, doc.get());
    EXPECT_EQ(n->NextNode, "");
    EXPECT_EQ(n->PrevNode, "<none>");
    EXPECT_EQ(n->TOCNode, "Contents Page");
    EXPECT_EQ(n->CMDs, QStringList({"@NODE Main Menu", "@NEXT <None>", "@PREV <none>", "@TOC  Contents_Page "}));
    EXPECT_EQ(n->Text, QStringList({"Go @{\"the index\" LINK Index Page} now", "@{\"x\" link Index_Page}",
                                    "@IMAGE DATA:logo", "@code", "@ENDCODE  ", ""}));
    // Lookup does not turn underscores into spaces, so the written form finds nothing.
    EXPECT_EQ(doc->GetNode(u"Main_Menu"), nullptr);
    // Turning underscores into spaces does not count as a name fix.
    EXPECT_FALSE(doc->NameFix);
    // "LINK" inside the quoted label is not taken for the keyword. The target "  My_Node " becomes
    // "My Node", and "Caf" is plain ASCII, so nothing is fixed.
    EXPECT_EQ(doc->GetNode(u"second")->Text, QStringList({"@{\"a LINK b\" LINK My Node} and @{b}@{\"y\" LINK Caf}"}));
    // A link target with a non-ASCII letter is changed, which sets NameFix.
    EXPECT_TRUE(read({"@NODE Second", "@{\"y\" LINK Caf\u00e9}"})->NameFix);
}

TEST(DocumentReader, CodeBlocksKeepTheirCodesAsWritten)
{
    // The page shows a code block's codes as they are written: its link targets are text, not names to fix.
    auto doc =
        read({"@NODE Main", "@CODE", " @{\"Read more\" LINK More_Page}", "@ENDCODE", "@{\"Read more\" LINK More_Page}",
              "@code  ", "@{\"x\" LINK a_b}", "@NODE Next", "@{\"y\" LINK c_d}"});
    // Inside @CODE…@ENDCODE the LINK target keeps its underscore. After @ENDCODE it is rewritten
    // again. "@code  " with trailing blanks also opens a block, which is why "a_b" stays.
    EXPECT_EQ(doc->GetNode(u"Main")->Text,
              QStringList({"@CODE", " @{\"Read more\" LINK More_Page}", "@ENDCODE", "@{\"Read more\" LINK More Page}",
                           "@code  ", "@{\"x\" LINK a_b}"}));
    // A block left open ends with its node.
    EXPECT_EQ(doc->GetNode(u"Next")->Text, QStringList({"@{\"y\" LINK c d}"}));
}

TEST(DocumentReader, NameFixing)
{
    // The accented letters, "~", DEL and the emoji are removed from names. The underscore becomes
    // a space and the outer blanks go, which gives "Caf Ol", "ab" and "xy".
    auto doc = read({"@NODE  Caf\u00e9_Ol\u00e9 ", "@NODE a~b\u007f", "@NODE x\U0001F600y"});
    EXPECT_TRUE(doc->NameFix);
    EXPECT_TRUE(doc->HasNode(u"Caf Ol"));
    EXPECT_TRUE(doc->HasNode(u"ab"));
    EXPECT_TRUE(doc->HasNode(u"xy"));
    EXPECT_FALSE(read({"@NODE Plain_Name"})->NameFix);
    // Long names keep at most 254 characters.
    auto longName = read({"@NODE " + QString(300, 'x')});
    EXPECT_EQ(longName->FirstNode->NodeName.size(), 254);
}

TEST(DocumentReader, BLOBSection)
{
    // BLOB names match regardless of letter case ("LOGO" finds "logo") and lose their quotes and
    // outer blanks. Several data lines are joined ("QUJD" and "REVG" give "ABCDEF"). A BLOB with
    // no data, or with the name "", is still kept. The blank lines before the first @DATA stay in
    // the node's text.
    auto doc = read({"@NODE A", "text", "", "  ", "@data \"logo\"  ", "QUJD", "REVG", "", "garbage", "@data x", "QUJD",
                     "@DATA \"pic\"", "R0hJ", "@DATA \"empty\"", "", "@DATA \"\"", "QQ=="});
    EXPECT_EQ(doc->GetNode(u"A")->Text, QStringList({"text", "", "  "}));
    ASSERT_EQ(doc->vBLOBs.Count(), 4);
    EXPECT_EQ(doc->GetBLOB(u"LOGO")->Name, "logo");
    EXPECT_EQ(doc->GetBLOB(u"logo")->Data, QByteArray("ABCDEF"));
    EXPECT_EQ(doc->GetBLOB(u"pic")->Data, QByteArray("GHI"));
    EXPECT_EQ(doc->GetBLOB(u"empty")->Data, QByteArray());
    EXPECT_EQ(doc->GetBLOB(u"")->Data, QByteArray("A"));
    EXPECT_EQ(doc->GetBLOB(u"x"), nullptr);

    // Base64 gone wrong reads what it can and never stops the reading: characters outside the alphabet are
    // skipped, padding in the middle too, bits that fill no byte are dropped.
    struct Case {
        const char* line;
        QByteArray data;
    } broken[] = {{"QU*JD", "ABCABC"},
                  {"QQ==QUJD", QByteArray("A\x04\x14$ABC")},
                  {"QUJ", "ABABC"},
                  {"Q", "ABC"},
                  {"====", "ABC"},
                  {"QU\xc3\xa9JD", "ABCABC"},
                  {"@DATAQUJD", QByteArray("\x0c\x04\xc0"
                                           "ABCABC")}};
    for (const Case& c : broken) {
        // Each damaged line opens BLOB b and is followed by one good line. The next BLOB must
        // still read whole, so the damage stays inside b.
        auto d = read({"@NODE A", "@DATA b", QString::fromUtf8(c.line), "QUJD", "@DATA next", "QUJD"});
        ASSERT_EQ(d->vBLOBs.Count(), 2) << c.line;
        EXPECT_EQ(d->GetBLOB(u"b")->Data, c.data) << c.line;
        EXPECT_EQ(d->GetBLOB(u"next")->Data, "ABC") << c.line;
    }

    // Text that is not a BLOB ends the reading.
    auto stop = read({"@NODE A", "@DATA x", "QUJD", "", "@DATA y", "QUJD"});
    // A blank line between BLOBs does not end the section, so both x and y are kept.
    EXPECT_EQ(stop->vBLOBs.Count(), 2);
    // A @DATA with no name ends the section before any BLOB, so even the valid x after it is lost.
    auto ignored = read({"@NODE A", "@DATA   ", "@DATA x", "QUJD"});
    EXPECT_EQ(ignored->vBLOBs.Count(), 0);
}

TEST(DocumentReader, TextDecoding)
{
    struct Case {
        QByteArray bytes;
        QString title;
    } cases[] = {
        {"@TITLE caf\xe9\r\n", QString("caf\u00e9")},                                    // ISO 8859-1
        {"@TITLE caf\xc3\xa9\n", QString("caf\u00e9")},                                  // UTF-8 without mark
        {"\xef\xbb\xbf@TITLE caf\xc3\xa9\r", QString("caf\u00e9")},                      // UTF-8 with mark
        {"@TITLE \xc3\xa9\xe9", QString("\u00c3\u00a9\u00e9")},                          // not UTF-8
        {QByteArray("\xff\xfe@\0T\0I\0T\0L\0E\0 \0\x80\0", 18), QString(QChar(0x2591))}, // UTF-16 LE
        {QByteArray("\xfe\xff\0@\0T\0I\0T\0L\0E\0 \0\x7f", 18), QString(QChar(0xA9))},   // UTF-16 BE
        {"@TITLE \x7f\x80\x90", QString("\u00a9\u2591\u24b6")},                          // Spectrum codes
    };
    // Each text needs a node to be a Guide, in its own encoding.
    const QByteArray node = "\n@NODE A", nodeLE("\n\0@\0N\0O\0D\0E\0 \0A\0", 16),
                     nodeBE("\0\n\0@\0N\0O\0D\0E\0 \0A", 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        // The appended node line must be in the same encoding as the case, chosen by its
        // byte-order mark.
        const QByteArray end = c.bytes.startsWith("\xff\xfe") ? nodeLE : c.bytes.startsWith("\xfe\xff") ? nodeBE : node;
        EXPECT_EQ(TDocument::FromBytes(c.bytes + end, QString())->Title, c.title);
    }
}

TEST(DocumentReader, LineEnds)
{
    // CR LF, a lone CR and a lone LF each end one line. The final line end adds no empty line.
    auto doc = TDocument::FromBytes("@NODE A\r\none\rtwo\n\nthree\r\n", "x.gde");
    EXPECT_EQ(doc->FileName, "x.gde");
    EXPECT_EQ(doc->FirstNode->Text, QStringList({"one", "two", "", "three"}));
}

TEST(DocumentReader, StreamAndFileConstructors)
{
    QByteArray bytes("@TITLE T\n@NODE A\nbody\n");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The device is read from its start, not from position 5: only then is the title "T".
    buffer.seek(5);
    TDocument fromStream(&buffer, "name");
    EXPECT_EQ(fromStream.Title, "T");
    EXPECT_EQ(fromStream.FileName, "name");
    // A null device gives an empty document with its name kept and no error.
    TDocument noStream(static_cast<QIODevice*>(nullptr), "name");
    EXPECT_EQ(noStream.FileName, "name");
    EXPECT_EQ(noStream.NodeCount(), 0);

    QTemporaryDir dir;
    const QString path = dir.filePath("g.gde");
    ASSERT_TRUE(testutil::writeFile(path, bytes));
    TDocument fromFile(path);
    EXPECT_EQ(fromFile.FirstNode->Text, QStringList({"body"}));
    // An empty path gives an empty document. A path to a missing file throws EFileError.
    EXPECT_EQ(TDocument(QString()).NodeCount(), 0);
    EXPECT_THROW(TDocument(dir.filePath("missing.gde")), EFileError);
}

// A FIFO would make the reader wait for ever, a folder or a device is no Guide: refused at once, by name. Text
// Guides have the size limit of binary ones (checked before the text is read).
TEST(DocumentReader, FilesThatCannotBeRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("x.gde"), gdz = dir.filePath("y.gdz");
    // A FIFO is made under both a text and a binary extension, so both load paths are checked.
    for (const QString& f : {fifo, gdz})
        ASSERT_EQ(mkfifo(QFile::encodeName(f).constData(), 0600), 0);
    // This message carries the path exactly as given, unlike the file-name-only message for a text
    // with no nodes.
    for (const QString& f : {fifo, gdz, dir.path(), QStringLiteral("/dev/null")}) {
        try {
            LoadGuide(f, 0);
            ADD_FAILURE() << f.toStdString();
        } catch (const EFileError& e) {
            EXPECT_EQ(e.message(), f + " is not a regular file");
        }
    }
    // Reading a BLOB from a FIFO is refused as well.
    EXPECT_THROW(TBLOB::FromFile(nullptr, "x", fifo), EFileError);

    const QString big = dir.filePath("big.gde");
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(MaxGuideSize + 1)); // sparse: nothing to write
    f.close();
    try {
        LoadGuide(big, 0);
        ADD_FAILURE();
    } catch (const EFileError& e) {
        // One byte over 256 MiB is reported as 257 MiB, so the shown size rounds up.
        EXPECT_EQ(e.message(), "big.gde is too large for a Guide: 257 MiB (at most 256 MiB)");
    }
}

TEST(DocumentReader, RandomBytesNeverCrash)
{
    uint32_t seed = 12345;
    // 200 rounds of 400 bytes. When (seed >> 24) % 3 is nonzero, which is about two bytes in
    // three, a byte comes from the pool of Guide fragments; otherwise it is a random byte. Only
    // EParserError is tolerated; any other exception fails the test.
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes;
        for (int i = 0; i < 400; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // sizeof pool - 1 leaves out the string's terminating zero.
            const char pool[] = "@NODE DATA{}\"LINK _\r\n@QUJDx\x80\xc3\xa9";
            bytes += (seed >> 24) % 3 ? pool[(seed >> 8) % (sizeof pool - 1)] : char(seed >> 16);
        }
        try {
            TDocument::FromBytes(bytes, QString());
        } catch (const EParserError&) {
        }
    }
}

TEST(NodeReader, ParsesEditedText)
{
    TNode node;
    // With false, "©" is stored as "@(". The unknown "@bad" and the bare "@" are dropped without
    // error. @NEXT keeps its underscore here, unlike in document reading. In CMDs only @NODE is
    // rewritten; the other lines stay as written.
    node.Parse({"@NODE  Start ", "Hello \u00a9 world", "@{b}x", "@NEXT  Next_One ", "@TOC <None>", "@bad", "@"}, false);
    EXPECT_EQ(node.NodeName, "Start");
    EXPECT_EQ(node.Text, QStringList({"Hello @( world", "@{b}x"}));
    EXPECT_EQ(node.NextNode, "Next_One");
    EXPECT_EQ(node.TOCNode, "<None>");
    EXPECT_EQ(node.CMDs, QStringList({"@NODE Start", "@NEXT  Next_One ", "@TOC <None>"}));

    TNode zx;
    // With true, character 127 is stored as "@(" as well.
    zx.Parse({"@NODE A", QString("x") + QChar(127)}, true);
    EXPECT_EQ(zx.Text, QStringList({"x@("}));
}

TEST(NodeReader, ErrorsLeaveNodeUnchanged)
{
    // Each failing Parse below must leave the name and text it started with untouched.
    TNode node("Old");
    node.Text << "kept";
    struct Case {
        QStringList lines;
        QString message;
    } cases[] = {
        {{}, "No text found to parse"},
        {{"text"}, "Expected @NODE at first line"},
        {{"@NODE A", "@NODE B"}, "Unknown node token: NODE"},
        {{"@NODE A", "@REM x"}, "Unknown node token: REM"},
    };
    for (const auto& c : cases) {
        try {
            node.Parse(c.lines, false);
            ADD_FAILURE() << "no error for " << c.message.toStdString();
        } catch (const EParserError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(node.NodeName, "Old");
        EXPECT_EQ(node.Text, QStringList({"kept"}));
    }
}

TEST(Node, TrimAndCreate)
{
    // The name is trimmed and gives the @NODE line, while a blank name gives no CMDs. Trim strips
    // trailing whitespace from each text line, drops trailing lines that are blank, and drops
    // blank CMDs.
    TNode node(" Name ");
    EXPECT_EQ(node.NodeName, "Name");
    EXPECT_EQ(node.CMDs, QStringList({"@NODE Name"}));
    EXPECT_TRUE(TNode("  ").CMDs.isEmpty());
    node.Text = {"  lead and trail \t", "", "x", "  ", "", "\t"};
    node.CMDs << " ";
    node.Trim();
    EXPECT_EQ(node.Text, QStringList({"  lead and trail", "", "x"}));
    EXPECT_EQ(node.CMDs, QStringList({"@NODE Name"}));
}

TEST(Document, FindLink)
{
    struct Case {
        const char16_t* code;
        qsizetype pos;
    } cases[] = {
        {u"@{\"x\" LINK Next}", 6}, {u"@{\"see LINK here\" LINK Next_Page}", 18},
        {u"@{\"x\" link Next}", 0}, {u"@{\"x\" LINK }", 0},
        {u"@{\"x\" LINK a}", 6},    {u"@{\"unterminated LINK Next}", 0},
        {u"@{ LINK ab}", 3},        {u"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.code).toStdString());
        EXPECT_EQ(FindLink(QStringView(c.code)), c.pos);
    }
}

TEST(Document, MimeRoundTrip)
{
    // Lengths 0 to 3 cover each remainder modulo 3, and so each padding case.
    for (int n : {0, 1, 2, 3, 59, 60, 61, 200}) {
        QByteArray data;
        for (int i = 0; i < n; ++i)
            data += char(i * 37);
        EXPECT_EQ(DeMIME(MIME(data)), data);
    }
    // Blanks and tabs inside the text are skipped, and unpadded "QUI" still gives two bytes.
    EXPECT_EQ(DeMIME(u"QU JD\t"), QByteArray("ABC"));
    EXPECT_EQ(DeMIME(u"QUI"), QByteArray("AB"));
}

TEST(Document, BLOBsDeleteAndReferences)
{
    // Of the five @IMAGE lines, only node One's refer to logo. Three has a blank inside the
    // quotes, so its line names another BLOB.
    auto doc = read({"@NODE One", "@IMAGE \"DATA:logo\"", "text", "@image DATA:LOGO", "@IMAGE \"DATA:logo\"",
                     "@NODE Two", "@IMAGE DATA:other", "@NODE Three", "@IMAGE \" DATA:logo\""});
    TBLOB* logo = doc->AddBLOB(QByteArray("x"), "Logo");
    doc->AddBLOB(QByteArray("y"), "other");
    // Names clash regardless of letter case and outer blanks, so adding " LOGO " throws.
    EXPECT_THROW(doc->AddBLOB(QByteArray(), " LOGO "), EDuplicateError);
    // One is listed once, though three of its lines refer to logo.
    EXPECT_EQ(doc->BLOBReferences(logo), QList<TNode*>({doc->GetNode(u"One")}));

    TBLOB stranger(doc.get(), QByteArray(), "Logo");
    // Delete goes by the object, not by the name: an unlisted BLOB named "Logo" is not removed.
    EXPECT_FALSE(doc->Delete(&stranger));
    EXPECT_FALSE(doc->Delete(nullptr));
    EXPECT_TRUE(doc->Delete(logo));
    EXPECT_FALSE(doc->BLOBExists(u"logo"));
    // Deleting a BLOB also removes each @IMAGE line that refers to it.
    EXPECT_EQ(doc->GetNode(u"One")->Text, QStringList({"text"}));
    EXPECT_EQ(doc->GetNode(u"Three")->Text, QStringList({"@IMAGE \" DATA:logo\""}));
    EXPECT_EQ(doc->GetBLOB(u"OTHER")->Data, QByteArray("y"));
    EXPECT_EQ(doc->BLOBs().size(), 1);
}

TEST(Document, CorpusGuidesRead)
{
    // The corpus is optional, so the test is skipped when it is absent.
    if (!testutil::hasCorpus())
        GTEST_SKIP() << "no corpus";
    for (const char* name : {"guides/kounch-knloader_en.gde", "guides/nxtel-NXtel.gde", "guides/stalepixels-qe.gde"}) {
        SCOPED_TRACE(name);
        TDocument doc(testutil::corpus(name));
        EXPECT_GT(doc.NodeCount(), 0);
        EXPECT_NE(doc.FirstNode, nullptr);
    }
    TDocument qe(testutil::corpus("guides/stalepixels-qe.gde"));
    // The title as the file writes it on its first line.
    const QByteArray first = testutil::readFile(testutil::corpus("guides/stalepixels-qe.gde")).split('\n').value(0);
    // mid(7) cuts "@TITLE " off the first raw line, which is read as Latin-1 and trimmed.
    EXPECT_EQ(qe.Title, QString::fromLatin1(first.mid(7).trimmed()));
    EXPECT_EQ(qe.FirstNode->NodeName, "INTRODUCTION");
    EXPECT_TRUE(qe.HasNode(qe.Index));
}

} // namespace
