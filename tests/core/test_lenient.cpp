// Reading past directives the reader does not know: the strict error stays, a lenient reading reads @PREVIOUS as
// @PREV and keeps every other unknown directive line, and saving writes those lines back.
#include <gtest/gtest.h>

#include "core/document.h"
#include "core/writer.h"
#include "printers.h"

namespace {

const TReadOptions Lenient = [] {
    TReadOptions o;
    o.Lenient = true;
    return o;
}();

// Header line with a Spectrum character (byte 0x7F is the copyright sign), a known alias and kept lines in nodes.
const QByteArray Wild = "@TITLE Wild\r\n"
                        "@FOO bar \x7f\r\n"
                        "@NODE Main\r\n"
                        "@NEXT Second\r\n"
                        "@KEYWORDS one two\r\n"
                        "Text\r\n"
                        "@NODE Second\r\n"
                        "@PREVIOUS Main\r\n"
                        "@previous_page x\r\n"
                        "More\r\n";

TEST(LenientReader, StrictReadingStopsAtTheFirstUnknownDirectiveAsBefore)
{
    struct Case {
        QByteArray text;
        QString message;
        int line;
    } cases[] = {
        {Wild, "Unknown document token: FOO", 2},
        {"@NODE A\r\n@PREVIOUS B\r\n", "Unknown node token: PREVIOUS", 2},
        {"@NODE A\r\n@NODE A\r\n", "Duplicates not allowed", 2},
    };
    for (const auto& c : cases) {
        try {
            TDocument::FromBytes(c.text, QString());
            ADD_FAILURE() << "no error for " << c.message.toStdString();
        } catch (const EParserError& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.Line(), c.line);
            // Only an unknown directive is something a lenient reading gets past.
            EXPECT_EQ(dynamic_cast<const EUnknownDirective*>(&e) != nullptr, c.message.startsWith("Unknown"));
        }
    }
    // Duplicates stay an error when reading leniently.
    EXPECT_THROW(TDocument::FromBytes("@NODE A\r\n@FOO x\r\n@NODE a\r\n", QString(), nullptr, Lenient), EParserError);
}

TEST(LenientReader, ReadsTheAliasAndKeepsEveryOtherLine)
{
    TReadLog log;
    auto doc = TDocument::FromBytes(Wild, QString(), &log, Lenient);
    EXPECT_TRUE(doc->Lenient);
    EXPECT_EQ(doc->Title, "Wild");
    EXPECT_EQ(doc->HeaderCMDs, QStringList({"@FOO bar \u00a9"}));
    TNode* main = doc->GetNode(u"Main");
    TNode* second = doc->GetNode(u"Second");
    ASSERT_TRUE(main && second);
    EXPECT_EQ(main->CMDs, QStringList({"@NODE Main", "@NEXT Second", "@KEYWORDS one two"}));
    EXPECT_EQ(main->Text, QStringList({"Text"}));
    EXPECT_EQ(second->PrevNode, "Main");
    EXPECT_EQ(second->CMDs, QStringList({"@NODE Second", "@PREV Main", "@previous_page x"}));

    ASSERT_EQ(log.Unknowns.size(), 4u);
    EXPECT_EQ(log.Unknowns[0].Line, 2);
    EXPECT_TRUE(log.Unknowns[0].Header);
    EXPECT_EQ(log.Unknowns[0].Word, "FOO");
    EXPECT_EQ(log.Unknowns[1].Line, 5);
    EXPECT_EQ(log.Unknowns[1].Alias, "");
    EXPECT_EQ(log.Unknowns[2].Line, 8);
    EXPECT_FALSE(log.Unknowns[2].Header);
    EXPECT_EQ(log.Unknowns[2].Word, "PREVIOUS");
    EXPECT_EQ(log.Unknowns[2].Alias, "PREV");
    EXPECT_EQ(log.Unknowns[2].Text, "@PREVIOUS Main");
    // Another word that merely begins like the alias is kept as it stands.
    EXPECT_EQ(log.Unknowns[3].Word, "PREVIOUS_PAGE");
    EXPECT_EQ(log.Unknowns[3].Alias, "");

    // A directive without a value is dropped, as "@WORD" alone always was: written as "@FOO" it would not
    // read back.
    TReadLog bare;
    auto b = TDocument::FromBytes("@BAR \r\n@NODE A\r\n@FOO  \r\n", QString(), &bare, Lenient);
    EXPECT_TRUE(b->HeaderCMDs.isEmpty());
    EXPECT_EQ(b->GetNode(u"A")->CMDs, QStringList({"@NODE A"}));
    ASSERT_EQ(bare.Unknowns.size(), 2u);
    EXPECT_TRUE(bare.Unknowns[0].Dropped && bare.Unknowns[1].Dropped);

    // A well-formed Guide reads the same either way and has nothing to report.
    TReadLog plain;
    auto a = TDocument::FromBytes("@TITLE t\r\n@NODE A\r\n@PREV A\r\nx\r\n", QString(), &plain, Lenient);
    EXPECT_TRUE(plain.Unknowns.empty());
    EXPECT_TRUE(a->HeaderCMDs.isEmpty());
    EXPECT_EQ(a->GetNode(u"A")->CMDs, QStringList({"@NODE A", "@PREV A"}));
}

TEST(LenientReader, SavingWritesTheKeptLinesBack)
{
    auto doc = TDocument::FromBytes(Wild, QString(), nullptr, Lenient);
    const std::optional<QByteArray> text = GuideText(*doc, {});
    ASSERT_TRUE(text);
    // Kept lines go back in the Spectrum character set; the alias is written as the directive it stands for.
    EXPECT_TRUE(text->startsWith("@TITLE Wild\r\n@FOO bar \x7f\r\n"));
    EXPECT_TRUE(text->contains("@NODE Main\r\n@NEXT Second\r\n@KEYWORDS one two\r\nText\r\n"));
    EXPECT_TRUE(text->contains("@NODE Second\r\n@PREV Main\r\n@previous_page x\r\nMore\r\n"));
    EXPECT_FALSE(text->contains("PREVIOUS "));
    EXPECT_FALSE(text->startsWith("\xEF\xBB\xBF")); // no UTF-8 for a character the Spectrum has

    auto again = TDocument::FromBytes(*text, QString(), nullptr, Lenient);
    EXPECT_EQ(again->HeaderCMDs, doc->HeaderCMDs);
    for (TNode* n : doc->Nodes)
        EXPECT_EQ(again->GetNode(n->NodeName)->CMDs, n->CMDs);
    EXPECT_THROW(TDocument::FromBytes(*text, QString()), EUnknownDirective);
}

TEST(LenientReader, NodeReaderFollowsItsDocument)
{
    const QStringList edited{"@NODE Main", "@PREVIOUS Other", "@KEYWORDS a", "body"};
    TNode loose;
    EXPECT_THROW(loose.Parse(edited, false), EUnknownDirective);

    auto doc = TDocument::FromBytes(Wild, QString(), nullptr, Lenient);
    TNode* main = doc->GetNode(u"Main");
    main->Parse(edited, false);
    EXPECT_EQ(main->PrevNode, "Other");
    EXPECT_EQ(main->CMDs, QStringList({"@NODE Main", "@PREV Other", "@KEYWORDS a"}));
    EXPECT_EQ(main->Text, QStringList({"body"}));
}

} // namespace
