/*
 * Tests the Guide writer. GuideText turns a TDocument into bytes: header lines, a separator before
 * each node, then a DATA section for BLOBs. It calls a TAskUtf8 callback before saving as UTF-8
 * when text holds a character without a Spectrum code. SaveGuide puts that text, or a zipped
 * archive, on disk. The tests check exact output bytes, how dates are kept, reading back through
 * FromBytes, how BLOBs are laid out, and that refused or failed saves leave an existing file
 * untouched.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

#include "core/document.h"
#include "core/writer.h"
#include "core/zipstream.h"
#include "printers.h"
#include "testutil.h"

namespace {

// An "@" and 77 dashes; every node in the expected output is preceded by a blank line, this
// separator and another blank line.
QString separator()
{
    return "@" + QString(77, '-');
}

std::unique_ptr<TDocument> read(const QByteArray& bytes)
{
    return TDocument::FromBytes(bytes, QString());
}

// GuideText returns an empty optional when the UTF-8 question is declined; mapping that to a fixed
// placeholder lets each test compare one byte array.
QByteArray text(TDocument& doc, const TAskUtf8& ask = {})
{
    auto t = GuideText(doc, ask);
    return t ? *t : QByteArray("<declined>");
}

TEST(Writer, ExactBytesOfSmallGuide)
{
    TDocument doc;
    doc.Title = "  My Guide ";
    doc.Author = "Me";
    doc.Version = " ";
    doc.SetDateValue(QDate(2021, 3, 7));
    doc.Index = " Index Page ";
    TNode* main = doc.AddNode(" Main  Menu ");
    main->NextNode = "Index Page";
    main->PrevNode = NoneStr;
    main->TOCNode = "<none>";
    main->CMDs << "@next Elsewhere"
               << "@Toc x"
               << "@node y"
               << "no at"
               << "@ENDCODE"
               << "@KEEP this";
    main->Text << "Go @{\"the index\" LINK  Index Page } now @{b}x@{ub}"
               << "@{\"x\" link a b}"
               << "@{ unclosed LINK x"
               << "@{\"web\" LINK https://example.org/a page}"
               << ""
               << "  ";
    TNode* index = doc.AddNode("Index Page");
    index->Text << "line  \t" << QString("\u00a9 \u2588 \u24b6");
    doc.FirstNode = index;

    // The header fields are trimmed and the blank Version is left out. FirstNode (Index Page) is
    // written before Main. Spaces in node names become underscores, so " Main  Menu " gives
    // Main__Menu. The @NEXT line comes from NextNode, while a PrevNode of NoneStr writes no @PREV.
    // Of the old CMDs, the three link and node commands and "no at" are dropped. Trailing blank
    // text lines and trailing whitespace go.
    const QByteArray expected = "@TITLE My Guide\r\n"
                                "@AUTHOR Me\r\n"
                                "@DATE 2021-03-07\r\n"
                                "@INDEX Index Page\r\n"
                                "\r\n" +
                                separator().toLatin1() +
                                "\r\n"
                                "\r\n"
                                "@NODE Index_Page\r\n"
                                "line\r\n"
                                "\x7f \x8f \x90\r\n"
                                "\r\n" +
                                separator().toLatin1() +
                                "\r\n"
                                "\r\n"
                                "@NODE Main__Menu\r\n"
                                "@NEXT Index_Page\r\n"
                                "@TOC <none>\r\n"
                                "@ENDCODE\r\n"
                                "@KEEP this\r\n"
                                "Go @{\"the index\" LINK Index_Page} now @{b}x@{ub}\r\n"
                                "@{\"x\" link a b}\r\n"
                                "@{ unclosed LINK x\r\n"
                                "@{\"web\" LINK https://example.org/a page}\r\n";
    // The block graphic and the graphic A have Spectrum codes: the Spectrum's own bytes, without a question.
    bool asked = false;
    // The flag shows that characters the Spectrum has codes for are converted silently, without
    // calling the callback.
    EXPECT_EQ(text(doc,
                   [&](const QString&, QChar) {
                       asked = true;
                       return true;
                   }),
              expected);
    EXPECT_FALSE(asked);
    // Trimming changed the nodes in memory.
    EXPECT_EQ(main->Text.size(), 4);
    EXPECT_EQ(index->Text.first(), "line");
}

TEST(Writer, EmptyHeaderStartsWithSeparator)
{
    TDocument doc;
    // Without title, author, index or any other header line the output opens directly with a blank
    // line and the separator; the Date set here produces no @DATE line.
    doc.Date = 1.0;
    doc.AddNode("A");
    EXPECT_EQ(text(doc), "\r\n" + separator().toLatin1() + "\r\n\r\n@NODE A\r\n");
}

TEST(Writer, DatesInOtherFormsAreWrittenBackAsTheyWere)
{
    // Dates not read as year-month-day leave Date at 0 and keep the original text in DateText,
    // which is written back unchanged.
    for (const QString value : {"10 Dec 2020", "07/03/2021", "Spring 1987"}) {
        SCOPED_TRACE(value.toStdString());
        auto doc = read(("@TITLE T\r\n@DATE " + value + "\r\n@NODE A\r\nbody\r\n").toLatin1());
        EXPECT_EQ(doc->Date, 0);
        EXPECT_EQ(doc->DateText, value);
        const QByteArray written = text(*doc);
        EXPECT_TRUE(written.contains("\r\n@DATE " + value.toLatin1() + "\r\n")) << written.constData();
        EXPECT_EQ(read(written)->DateText, value);
        // A date chosen later replaces it.
        doc->SetDateValue(QDate(2022, 5, 1));
        EXPECT_TRUE(doc->DateText.isEmpty());
        const QByteArray changed = text(*doc);
        EXPECT_TRUE(changed.contains("\r\n@DATE 2022-05-01\r\n"));
        EXPECT_FALSE(changed.contains(value.toLatin1()));
    }
    // A readable date keeps no text; after it, an unreadable one leaves the date as it was.
    auto both = read("@DATE 2020-01-31\r\n@DATE someday\r\n@NODE A\r\n");
    EXPECT_EQ(both->DateValue(), QDate(2020, 1, 31));
    EXPECT_TRUE(text(*both).startsWith("@DATE 2020-01-31\r\n"));
    EXPECT_TRUE(read("@DATE 2020-01-31\r\n@NODE A\r\n")->DateText.isEmpty());
}

TEST(Writer, EncodingQuestion)
{
    TDocument doc;
    doc.AddNode("A")->Text << QString("caf\u00e9") << QString("\u2580");
    QString asked;
    int asks = 0;
    // Counts calls across all three documents below, so a count still at 1 proves no further
    // question was asked.
    auto no = [&](const QString& q, QChar) {
        asked = q;
        ++asks;
        return false;
    };
    EXPECT_EQ(text(doc, no), "<declined>");
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(asked, QString("Text contains at least one PC character (\u00e9). Save as UTF-8?\r\n\r\n"
                             "(Might not be readable on ZX Spectrum Next)"));
    // After a yes the file starts with a UTF-8 byte order mark. The é is written as ordinary
    // UTF-8, while the block graphic goes out as its Spectrum code, UTF-8 encoded.
    const QByteArray yes = text(doc, [](const QString&, QChar) { return true; });
    EXPECT_TRUE(yes.startsWith("\xef\xbb\xbf"));
    EXPECT_TRUE(yes.contains("caf\xc3\xa9\r\n\xc2\x83\r\n"));

    // Everything the Spectrum has a code for goes out as its bytes, unasked, and reads back as it was; the pound
    // sign as code 96, which the Spectrum shows as the pound sign, apart from the graphic T, code 163 (the pound
    // sign's Unicode value).
    TDocument zx;
    zx.Title = QString("\u00a9 1982");
    zx.AddNode("A")->Text << QString("\u2591\u259d\u2588 \u24b6\u24ca \u00a3%1 \u24c9").arg(5);
    const QByteArray bytes = text(zx, no);
    EXPECT_EQ(asks, 1);
    EXPECT_FALSE(bytes.startsWith("\xef\xbb\xbf"));
    EXPECT_TRUE(bytes.startsWith("@TITLE \x7f 1982\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n\x80\x81\x8f \x90\xa4 `5 \xa3\r\n")) << bytes.toHex().constData();
    const auto back = read(bytes);
    EXPECT_EQ(back->Title, zx.Title);
    // The title reads back exactly, but the pound sign comes back as the backtick, so this
    // character alone does not survive a round trip.
    EXPECT_EQ(back->FirstNode->Text, QStringList{QString("\u2591\u259d\u2588 \u24b6\u24ca `5 \u24c9")});

    TDocument ascii;
    ascii.AddNode("A")->Text << "plain";
    // Pure ASCII needs neither a question nor a byte order mark.
    EXPECT_EQ(text(ascii, no), "\r\n" + separator().toLatin1() + "\r\n\r\n@NODE A\r\nplain\r\n");
    EXPECT_EQ(asks, 1);
}

TEST(Writer, BLOBSection)
{
    TDocument doc;
    doc.AddNode("A");
    QByteArray b61;
    for (int i = 0; i < 61; ++i)
        b61 += char(i);
    doc.AddBLOB(b61, "big");
    doc.AddBLOB(b61.left(60), "sixty");
    doc.AddBLOB(QByteArray(), "none");
    const QByteArray t = text(doc);
    const QByteArray blobs = t.mid(t.indexOf("@NODE A\r\n") + 9);
    const QByteArray b64 = b61.toBase64();
    // Base64 lines hold at most 80 characters. 61 bytes give 21 groups, which is 84 characters,
    // split 80 and 4. 60 bytes give exactly 80, one line. An empty BLOB writes only its @DATA
    // line. A blank line precedes each @DATA.
    EXPECT_EQ(blobs, "\r\n@DATA \"big\"\r\n" + b64.left(80) + "\r\n" + b64.mid(80) + "\r\n" +
                         "\r\n@DATA \"sixty\"\r\n" + b61.left(60).toBase64() + "\r\n" + "\r\n@DATA \"none\"\r\n");
    EXPECT_EQ(b64.mid(80).size(), 4);
    EXPECT_FALSE(t.startsWith("\xef\xbb\xbf"));

    // A name beyond 7-bit ASCII makes the file UTF-8, so that it reads back as the same name.
    doc.AddBLOB(QByteArray("z"), QString("caf\u00e9"));
    // The callback declines, yet the file is UTF-8: a non-ASCII BLOB name forces it without a
    // question being refused.
    const auto utf8 = GuideText(doc, [](const QString&, QChar) { return false; });
    ASSERT_TRUE(utf8);
    EXPECT_TRUE(utf8->startsWith("\xef\xbb\xbf"));
    EXPECT_EQ(read(*utf8)->GetBLOB(QString("caf\u00e9"))->Data, QByteArray("z"));
}

TEST(Writer, RoundTripKeepsTheDocument)
{
    QStringList files;
    // The external guides are used only when the corpus is present; the built-in guide below
    // always runs.
    if (testutil::hasCorpus())
        files << testutil::corpus("guides/kounch-knloader_en.gde") << testutil::corpus("guides/nxtel-NXtel.gde")
              << testutil::corpus("guides/stalepixels-qe.gde");
    // Covers a date, an index, a <None> previous link, a raw @CODE block, an image reference and
    // bytes with Spectrum codes.
    QByteArray own = "@TITLE Round\n@DATE 2020-01-31\n@INDEX Idx\n@NODE Start\n@NEXT Idx\n@PREV <None>\n"
                     "@{\"go\" LINK Idx} \x7f\x80\x90\n@CODE\n@@ raw\n@ENDCODE\n@IMAGE \"DATA:pic\"\n"
                     "@NODE Idx\n@TOC Start\nend\n";
    for (const QString& f : files)
        EXPECT_NO_THROW(TDocument{f});
    std::vector<std::unique_ptr<TDocument>> docs;
    for (const QString& f : files)
        docs.push_back(std::make_unique<TDocument>(f));
    docs.push_back(read(own));
    auto withBlob = read(own);
    withBlob->AddBLOB(QByteArray(1000, '\x5a'), "pic");
    docs.push_back(std::move(withBlob));

    for (auto& doc : docs) {
        SCOPED_TRACE(doc->FileName.toStdString());
        const auto written = GuideText(*doc, {});
        ASSERT_TRUE(written);
        auto again = read(*written);
        EXPECT_EQ(again->Title, doc->Title);
        EXPECT_EQ(again->Author, doc->Author);
        EXPECT_EQ(again->Version, doc->Version);
        EXPECT_EQ(again->Copyright, doc->Copyright);
        EXPECT_EQ(again->Date, doc->Date);
        EXPECT_EQ(again->Index, doc->Index);
        ASSERT_EQ(again->NodeCount(), doc->NodeCount());
        EXPECT_EQ(again->FirstNode->NodeName, doc->FirstNode->NodeName);
        for (TNode* n : doc->Nodes) {
            TNode* m = again->GetNode(n->NodeName);
            ASSERT_NE(m, nullptr) << n->NodeName.toStdString();
            // The blank line before the next node's separator comes back at the end of a node; Trim drops it.
            m->Trim();
            EXPECT_EQ(m->NextNode, n->NextNode);
            EXPECT_EQ(m->PrevNode, n->PrevNode);
            EXPECT_EQ(m->TOCNode, n->TOCNode);
            EXPECT_EQ(m->Text, n->Text);
        }
        ASSERT_EQ(again->vBLOBs.Count(), doc->vBLOBs.Count());
        for (TBLOB* b : doc->vBLOBs)
            EXPECT_EQ(again->GetBLOB(b->Name)->Data, b->Data);
    }
}

// The temporary directory is removed when each test's fixture is destroyed.
class WriterFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) { return dir.filePath(name); }
};

TEST_F(WriterFiles, TextAndBinaryFiles)
{
    auto doc = read("@TITLE T\n@NODE A\nbody\n");
    ASSERT_TRUE(SaveGuide(*doc, path("x.gde"), {}));
    // A successful save records the new path in FileName.
    EXPECT_EQ(doc->FileName, path("x.gde"));
    EXPECT_EQ(testutil::readFile(path("x.gde")), *GuideText(*doc, {}));

    doc->AddBLOB(QByteArray("picture"), "pic");
    // The upper-case .GDZ extension still selects the archive form. Unpacking with the same name
    // and key yields exactly the text form.
    ASSERT_TRUE(SaveGuide(*doc, path("x.GDZ"), {}, 0x0BADF00Du));
    const QByteArray archive = testutil::readFile(path("x.GDZ"));
    EXPECT_EQ(UnzipStream(archive, "x.GDZ", 0x0BADF00Du), *GuideText(*doc, {}));
    auto back = LoadGuide(path("x.GDZ"), 0x0BADF00Du);
    EXPECT_EQ(back->GetBLOB(u"pic")->Data, QByteArray("picture"));
    EXPECT_EQ(back->Title, "T");
}

TEST_F(WriterFiles, RefusalsWriteNothing)
{
    const QByteArray old = "old contents";
    ASSERT_TRUE(testutil::writeFile(path("old.gde"), old));
    auto doc = read("@NODE A\ncaf\xe9\n");
    doc->FileName = "before";

    // A declined question makes SaveGuide return false and leaves the old file as it was, yet
    // FileName is still set to the target path.
    EXPECT_FALSE(SaveGuide(*doc, path("old.gde"), [](const QString&, QChar) { return false; }));
    EXPECT_EQ(testutil::readFile(path("old.gde")), old);
    EXPECT_EQ(doc->FileName, path("old.gde"));

    doc->FileName = "before";
    doc->AddBLOB(QByteArray("x"), "pic");
    // A text save of a document with BLOBs throws before anything is written. It leaves FileName
    // alone and creates no stray file in the directory.
    try {
        SaveGuide(*doc, path("old.gde"), {});
        FAIL() << "saved a Guide with BLOBs as text";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.message(), "Guide Files with BLOBs can only be saved as binary files");
    }
    EXPECT_EQ(doc->FileName, "before");
    EXPECT_EQ(testutil::readFile(path("old.gde")), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"old.gde"}));
}

TEST_F(WriterFiles, FailedWriteKeepsOldFile)
{
    const QByteArray old = "old contents";
    ASSERT_TRUE(testutil::writeFile(path("old.gde"), old));
    auto doc = read("@NODE A\n" + QByteArray(64 * 1024, 'x') + "\n");

    // A file-size limit makes the write fail half-way, even for root.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(SaveGuide(*doc, path("old.gde"), {}), EWriteError);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // The failed save leaves the old contents and no leftover file beside it.
    EXPECT_EQ(testutil::readFile(path("old.gde")), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"old.gde"}));
    // A path in a missing folder also throws EWriteError rather than returning false.
    EXPECT_THROW(SaveGuide(*doc, path("no/such/folder/x.gde"), {}), EWriteError);
}

} // namespace
