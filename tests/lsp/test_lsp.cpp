// The Guide language server: the message framing, the re-reading of one node after an edit, the answers of the
// server in process, and the server program fed malformed messages.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "core/guidecheck.h"
#include "core/printers.h"
#include "editor/textengine.h"
#include "lsp/guidetext.h"
#include "lsp/messagereader.h"
#include "lsp/server.h"
#include "testutil.h"

using namespace lsp;

namespace {

// Compact output keeps each body on one line, so it can be framed and compared as plain bytes.
QByteArray Json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// params is always written, as an empty object when none is given, so every request built here
// carries a "params" member.
QByteArray Request(int id, const QString& method, const QJsonObject& params = {})
{
    return Json({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
}

QByteArray Notification(const QString& method, const QJsonObject& params = {})
{
    return Json({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

// Decodes a whole output stream of framed messages. Every item must come without a framing fault,
// and nothing may be left pending, so a cut-off last message fails the test. A body that is not a
// JSON object comes out as an empty object.
std::vector<QJsonObject> Messages(const QByteArray& stream)
{
    TMessageReader reader;
    reader.Feed(stream);
    std::vector<QJsonObject> out;
    while (auto m = reader.Next()) {
        EXPECT_TRUE(m->Error.isEmpty()) << m->Error.toStdString();
        out.push_back(QJsonDocument::fromJson(m->Body).object());
    }
    EXPECT_EQ(reader.Pending(), 0);
    return out;
}

// A Guide with two nodes, links between them and a BLOB section.
const QString Sample = QStringLiteral("@TITLE Sample\n"
                                      "@INDEX Main Menu\n"
                                      "@NODE Main_Menu\n"
                                      "@NEXT Second\n"
                                      "@{h1}Welcome\n"
                                      "Go to @{\"the second page\" LINK Second} now.\n"
                                      "@IMAGE DATA:logo\n"
                                      "@NODE Second\n"
                                      "@PREV main_menu\n"
                                      "Back to @{\"start\" LINK Main_Menu}.\n"
                                      "\n"
                                      "@DATA logo\n"
                                      "AAAA\n");

} // namespace

// Each case puts a faulty prefix in front of a well-formed message; the reader must report the
// fault and still deliver that message.
TEST(LspMessageReader, FramingFaultsAreReportedAndTheReadingGoesOn)
{
    const QByteArray good = Frame(R"({"a":1})");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString error; // part of the fault's text
    };
    const Case cases[] = {
        {"no length", "Content-Type: x\r\n\r\n", "without a valid Content-Length"},
        {"length not a number", "Content-Length: ten\r\n\r\n", "without a valid Content-Length"},
        {"negative length", "Content-Length: -4\r\n\r\n", "without a valid Content-Length"},
        {"line without colon", "Content-Length: 2\r\nrubbish\r\n\r\n{}", "not \"Name: value\""},
        {"oversized", "Content-Length: 100\r\n\r\n" + QByteArray(100, 'x'), "more than this server takes"},
        {"endless header", QByteArray(TMessageReader::HeaderLimit + 100, 'h'), "longer than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 64 passed here is below the 100-byte body of the "oversized" case, which is the case
        // expected to be reported as more than the server takes.
        TMessageReader reader(64);
        // Byte by byte: the framing does not depend on how the bytes arrive.
        const QByteArray all = c.bytes + good;
        std::vector<TMessageReader::TItem> items;
        // Items are drained after every single byte, so a message must come out as soon as its
        // last byte arrives.
        for (char b : all) {
            reader.Feed(&b, 1);
            while (auto i = reader.Next())
                items.push_back(*i);
        }
        // Faults (bytes before a header may take a second one), then the good message.
        ASSERT_GE(items.size(), 2u);
        EXPECT_TRUE(items[0].Error.contains(c.error)) << items[0].Error.toStdString();
        // Every item but the last is a fault; only the final one may carry a body.
        for (size_t i = 0; i + 1 < items.size(); ++i)
            EXPECT_FALSE(items[i].Error.isEmpty());
        EXPECT_EQ(items.back().Body, R"({"a":1})");
        // Nothing may stay buffered once the good message has been taken out.
        EXPECT_EQ(reader.Pending(), 0);
    }
}

// On corpus files, the in-process reading must give the same findings as the check command, apart
// from the summing up of wide lines.
TEST(LspGuideText, ChecksLikeTheCheckCommand)
{
    if (!testutil::hasCorpus())
        GTEST_SKIP() << "no corpus";
    for (const QString name : {"guides/kounch-knloader_en.gde", "guides/stalepixels-qe.gde"}) {
        const QString path = testutil::corpus(name);
        TGuideText text(path);
        text.SetText(DecodeGuideText(testutil::readFile(path)));
        auto expected =
            CheckGuide([&](TReadLog* log, const TReadOptions& o) { return LoadGuide(path, 0, log, o); }, false);
        auto got = text.Findings();
        // Lines wider than 80 columns: check sums them up for the file, the server for each node it reads.
        const auto wide = [](const QString& m) { return m.contains(QLatin1String("wider than 80 columns")); };
        // erase_if returns how many items it removed, so these flags only say whether any
        // wide-line finding existed. Only that presence is compared, because the two sides count
        // such findings differently.
        const bool checkWide = std::erase_if(expected, [&](const TCheckItem& i) { return wide(i.Message); }) > 0;
        const bool serverWide = std::erase_if(got, [&](const auto& i) { return wide(i.Message); }) > 0;
        EXPECT_EQ(serverWide, checkWide) << name.toStdString();
        ASSERT_EQ(got.size(), expected.size()) << name.toStdString();
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Line, expected[i].Line - 1);
            EXPECT_EQ(got[i].Message, expected[i].Message);
        }
    }
}

// The edits are applied one after another to the same text, each one to what the previous edits
// left. After every edit the findings must equal those of a fresh reading of the whole text.
TEST(LspGuideText, AnEditInsideANodeRereadsThatNodeOnlyAndFindsWhatAFullReadingFinds)
{
    TGuideText text;
    text.SetText(Sample);
    // The unedited Sample must read without any finding.
    EXPECT_TRUE(text.Findings().empty());
    struct Edit {
        TPos From, To;
        QString Text;
        int Reads; // parts read again; -1: the text is cut again
    };
    const Edit edits[] = {
        {{5, 37}, {5, 37}, " x", 1},                              // typing in a link target: dangling
        {{5, 37}, {5, 39}, "", 1},                                // and back
        {{9, 0}, {9, 0}, "@FOO bar\n@{\"a\" LINK Nowhere}\n", 1}, // two new lines in the second node
        {{7, 6}, {7, 12}, "main menu", 1},                        // a duplicate node name
        {{1, 0}, {1, 0}, "@DATE 2021/03/03\n", 1},                // into the header
        {{5, 0}, {6, 0}, "@NODE Third\n", -1},                    // a new node
        {{14, 0}, {15, 0}, "", -1},                               // the BLOB section loses its @DATA line
        {{0, 0}, {15, 0}, "nothing of a Guide", -1},              // no node at all
    };
    for (const Edit& e : edits) {
        text.Replace(e.From, e.To, e.Text);
        const auto got = text.Findings();
        // A new object reads the edited text from scratch and serves as the reference.
        TGuideText fresh;
        fresh.SetText(text.Text());
        const auto want = fresh.Findings();
        SCOPED_TRACE(text.Text().toStdString());
        // LastReadCount is only checked for edits that keep within one part; for -1 edits the
        // count is left unchecked.
        if (e.Reads > 0) {
            EXPECT_EQ(text.LastReadCount(), e.Reads);
        }
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Line, want[i].Line);
            EXPECT_EQ(got[i].Message, want[i].Message);
            EXPECT_EQ(got[i].Error, want[i].Error);
        }
    }
}

// The server is driven in process. Every message it emits goes through the callback, is parsed,
// and is appended to sent.
class LspServer : public ::testing::Test {
protected:
    std::vector<QJsonObject> sent;
    TServer server{[this](const QByteArray& json) { sent.push_back(QJsonDocument::fromJson(json).object()); }};
    const QString uri = QStringLiteral("file:///tmp/sample.gde");

    // Every test starts after the initialize handshake, with Sample open at uri.
    void SetUp() override
    {
        server.Handle(Request(1, "initialize", {{"capabilities", QJsonObject()}}));
        server.Handle(Notification("initialized"));
        open(Sample);
    }
    // Each call sends version 1 again for the same uri; the tests use this to swap in new text.
    void open(const QString& text)
    {
        server.Handle(Notification(
            "textDocument/didOpen",
            {{"textDocument", QJsonObject{{"uri", uri}, {"languageId", "guide"}, {"version", 1}, {"text", text}}}}));
        server.Flush();
    }
    // Adds the document's uri and clears sent before asking, so anything emitted earlier is
    // dropped. Exactly one reply is expected. If it carries an error, that error object is
    // returned, otherwise the result; with no reply at all a null value comes back.
    QJsonValue ask(const QString& method, QJsonObject params)
    {
        params.insert("textDocument", QJsonObject{{"uri", uri}});
        sent.clear();
        server.Handle(Request(7, method, params));
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty()                    ? QJsonValue()
               : sent.back().contains("error") ? sent.back().value("error")
                                               : sent.back().value("result");
    }
    // Builds an LSP position; both numbers are zero-based.
    static QJsonObject at(int line, int col) { return {{"line", line}, {"character", col}}; }
};

TEST_F(LspServer, RenameRewritesEveryNameAndRefusesATakenOne)
{
    const QJsonObject edits =
        ask("textDocument/rename", {{"position", at(9, 30)}, {"newName", "Start Page"}}).toObject();
    const QJsonArray list = edits.value("changes").toObject().value(uri).toArray();
    QStringList where;
    for (const QJsonValue& e : list) {
        const QJsonObject r = e.toObject().value("range").toObject();
        where << QString("%1:%2-%3 %4")
                     .arg(r.value("start").toObject().value("line").toInt())
                     .arg(r.value("start").toObject().value("character").toInt())
                     .arg(r.value("end").toObject().value("character").toInt())
                     .arg(e.toObject().value("newText").toString());
    }
    // @INDEX, @NODE, @PREV (written in another case) and the link.
    EXPECT_EQ(where,
              QStringList({"1:7-16 Start Page", "2:6-15 Start_Page", "8:6-15 Start_Page", "9:23-32 Start_Page"}));

    // Position (2, 8) falls inside the name on "@NODE Main_Menu". A new name is refused even when
    // it differs from an existing one only in case or by surrounding spaces.
    for (const char* taken : {"second", "SECOND ", "  Second"}) {
        const QJsonObject error = ask("textDocument/rename", {{"position", at(2, 8)}, {"newName", taken}}).toObject();
        EXPECT_EQ(error.value("code").toInt(), RequestFailed) << taken;
        EXPECT_TRUE(error.value("message").toString().contains("already exists"));
    }
    // A name containing é is refused with the same code; the message is not checked here.
    const QJsonObject bad = ask("textDocument/rename", {{"position", at(2, 8)}, {"newName", "Café"}}).toObject();
    EXPECT_EQ(bad.value("code").toInt(), RequestFailed);
}

TEST_F(LspServer, ReflowActionWrapsTheParagraphAtTheCursorTo80Columns)
{
    // 40 words of "word" make a single line of 199 characters.
    const QString words = QString("word ").repeated(40).trimmed();
    open(QStringLiteral("@NODE A\n@PREVIOUS A\n\n%1\nnext line\n\nLast paragraph.\n").arg(words));
    const QJsonArray actions =
        ask("textDocument/codeAction", {{"range", QJsonObject{{"start", at(3, 3)}, {"end", at(3, 3)}}},
                                        {"context", QJsonObject{{"diagnostics", QJsonArray()}}}})
            .toArray();
    QJsonObject reflow;
    for (const QJsonValue& a : actions)
        if (a.toObject().value("title").toString().startsWith("Re-flow"))
            reflow = a.toObject();
    ASSERT_FALSE(reflow.isEmpty());
    const QJsonObject edit = reflow.value("edit").toObject().value("changes").toObject().value(uri)[0].toObject();
    const QStringList lines = edit.value("newText").toString().split('\n', Qt::SkipEmptyParts);
    // 199 + 1 + 9 characters at no more than 80 columns need at least three lines.
    ASSERT_GE(lines.size(), 3);
    for (const QString& l : lines)
        EXPECT_LE(TTextEngine::CharCount(l), LineWidth) << l.toStdString();
    EXPECT_EQ(lines.join(' ').simplified(), (words + " next line").simplified());
    EXPECT_EQ(edit.value("range").toObject().value("start").toObject().value("line").toInt(), 3);
    EXPECT_EQ(edit.value("range").toObject().value("end").toObject().value("line").toInt(), 5);

    // On the @PREVIOUS line: the rewrite to @PREV, and no re-flow on a directive line.
    const QJsonArray onPrevious =
        ask("textDocument/codeAction", {{"range", QJsonObject{{"start", at(1, 0)}, {"end", at(1, 0)}}},
                                        {"context", QJsonObject{{"diagnostics", QJsonArray()}}}})
            .toArray();
    // Exactly one action is offered on this line, so the re-flow must be absent.
    ASSERT_EQ(onPrevious.size(), 1);
    EXPECT_EQ(onPrevious[0].toObject().value("title").toString(), "Write @PREVIOUS as @PREV");
}

TEST_F(LspServer, HoverShowsTheTargetsHeadingAndASpectrumCharactersCode)
{
    const QString first = ask("textDocument/hover", {{"position", at(9, 30)}})
                              .toObject()
                              .value("contents")
                              .toObject()
                              .value("value")
                              .toString();
    EXPECT_EQ(first, "Node \"Main_Menu\" (line 3)\n\nWelcome\n\nGo to the second page now.");
    open(QStringLiteral("@NODE A\nx\u0090y\u2588\n"));
    const QString udg = ask("textDocument/hover", {{"position", at(1, 1)}})
                            .toObject()
                            .value("contents")
                            .toObject()
                            .value("value")
                            .toString();
    EXPECT_EQ(udg, "Spectrum character 144 (0x90): user-defined graphic A");
}

TEST(LspServerProgram, MalformedMessagesGetErrorsAndTheServerStaysUp)
{
    // The input mixes well-formed and faulty messages. Each reply code below is the standard
    // JSON-RPC or LSP one: -32002 not initialized, -32600 invalid request, -32700 parse error,
    // -32601 method not found, -32602 invalid params.
    QByteArray in;
    in += Frame(Request(1, "textDocument/hover"));     // before initialize
    in += Frame(Notification("textDocument/didOpen")); // notification before initialize: dropped
    in += Frame(Request(2, "initialize", {{"capabilities", QJsonObject()}}));
    in += "Content-Length: twelve\r\n\r\n";            // bad framing
    in += Frame("{\"jsonrpc\": \"2.0\", \"id\": 3, "); // bad JSON
    in += Frame("[1, 2]");                             // JSON, but no request
    in += Frame(Request(4, "workspace/unknownThing")); // unknown method
    // This didOpen is answered with an invalid-request error carrying a null id. The
    // documentSymbol request for the same uri then gets invalid params.
    const QString big(50 * 1000 * 1000, u'a');         // a 50 MB document
    in += Frame(Notification("textDocument/didOpen",
                             {{"textDocument", QJsonObject{{"uri", "file:///big.gde"}, {"text", big}}}}));
    in += Frame(Request(5, "textDocument/documentSymbol", {{"textDocument", QJsonObject{{"uri", "file:///big.gde"}}}}));
    in += Frame(Request(6, "shutdown"));
    in += Frame(Notification("exit"));
    const auto r = testutil::runCli({"lsp"}, in);
    // Exit code 0 shows that shutdown followed by exit ended the program normally after all the
    // faults.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();

    QStringList got;
    for (const QJsonObject& m : Messages(r.out)) {
        const QJsonValue id = m.value("id");
        // A reply to a message whose id could not be read carries a null id, which is printed as
        // "null".
        const QString idText = id.isNull() ? "null" : QString::number(id.toInt());
        got << (m.contains("error") ? QString("%1 error %2").arg(idText).arg(m.value("error")["code"].toInt())
                                    : QString("%1 result").arg(idText));
    }
    EXPECT_EQ(got,
              QStringList({"1 error -32002", "2 result", "null error -32600", "null error -32700", "null error -32600",
                           "4 error -32601", "null error -32600", "5 error -32602", "6 result"}));
}

TEST_F(LspServer, AnAmigaGuideDatabaseHasItsNodesByTheirNames)
{
    // The @node lines are lowercase, their names may be quoted with spaces, and each node ends at
    // @endnode.
    open(QStringLiteral("@DATABASE test.guide\n@node main \"Main page\"\nHello\n@endnode\n"
                        "@node \"other one\" \"Other\"\nText\n@endnode\n"));
    QStringList names;
    for (const QJsonValue& s : ask("textDocument/documentSymbol", {}).toArray())
        names << s.toObject().value("name").toString();
    // A symbol takes the node's first argument, not the quoted title after it.
    EXPECT_EQ(names, QStringList({"main", "other one"}));
    const QJsonArray folds = ask("textDocument/foldingRange", {}).toArray();
    ASSERT_EQ(folds.size(), 2);
    EXPECT_EQ(folds[0].toObject().value("endLine").toInt(), 3);
}
