// Searching a Guide: all words must occur, letter case ignored, name and heading matches first, codes stripped.
#include <gtest/gtest.h>

#include "core/document.h"
#include "core/search.h"

namespace {

std::unique_ptr<TDocument> Guide(const QByteArray& text)
{
    return TDocument::FromBytes(text, QString());
}

QStringList Order(const QList<TSearchHit>& hits)
{
    QStringList names;
    for (const TSearchHit& h : hits)
        names << h.Node->NodeName;
    return names;
}

const QByteArray Sample = "@node Start\n@next Other\n"
                          "Nothing about it here.\n"
                          "@node Other\n"
                          "A tape and a disk.\nThe @{b}tape@{ub} again, TAPE.\n"
                          "@node Loading\n"
                          "@{h1}Tape loading\n\nUse a disk or a tape.\n"
                          "@node Tape\n"
                          "Only the name, and a disk.\n"
                          "@node Single\n"
                          "A disk without the other word.\n";

} // namespace

TEST(Search, AllWordsMustOccurAndTitlesComeFirst)
{
    auto doc = Guide(Sample);
    const QList<TSearchHit> hits = SearchGuide(*doc, SearchWords(QStringLiteral("  tape   DISK tape")));
    // Name and heading matches (Loading, Tape) before the others, in reading order among equals of hits.
    ASSERT_EQ(Order(hits), (QStringList{"Loading", "Tape", "Other"}));
    EXPECT_EQ(hits[0].Hits, 3);
    EXPECT_TRUE(hits[0].InTitle);
    EXPECT_EQ(hits[0].Line, 1);
    EXPECT_EQ(hits[0].Text, QStringLiteral("Tape loading"));
    EXPECT_EQ(hits[1].Hits, 1); // the name counts for the rule, not as a hit
    EXPECT_EQ(hits[2].Hits, 4);
    EXPECT_FALSE(hits[2].InTitle);
    EXPECT_EQ(hits[2].Text, QStringLiteral("A tape and a disk."));
    EXPECT_EQ(hits[2].Marks, (QList<TSearchMark>{{2, 4}, {13, 4}}));

    EXPECT_TRUE(SearchGuide(*doc, {}).isEmpty());
    EXPECT_TRUE(SearchGuide(*doc, {QStringLiteral("tape"), QStringLiteral("floppy")}).isEmpty());
}

TEST(Search, PlainLinesDropCodesAndKeepLinkTexts)
{
    const struct {
        const char* raw;
        const char* plain;
    } cases[] = {
        {"@{b}Bold@{ub} and @{i}it@{ui}", "Bold and it"},
        {"Go @{\" Contents \" LINK CONTENTS} now", "Go  Contents  now"},
        {"@IMAGE \"DATA:tape\"", ""},
        {"mail\\@example", "mail@example"},
        {"open @{ code", "open @{ code"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlainLine(QString::fromUtf8(c.raw)), QString::fromUtf8(c.plain)) << c.raw;
    // A word inside a code is not a hit.
    auto doc = Guide("@node A\n@{\" x \" LINK tape}\n");
    EXPECT_TRUE(SearchGuide(*doc, {QStringLiteral("tape")}).isEmpty());
}

namespace {

// Letter case is ignored as QString compares without it, whatever the letters: the node is found and its hits
// counted exactly when QString::count finds them.
TEST(Search, CaseIsIgnoredAsQStringIgnoresIt)
{
    const struct {
        QString line, word;
    } cases[] = {
        {"a TAPE here", "tape"},
        {"ÄRGER mit Öl", "ärger"},
        {QString(QChar(0x212A)) + "ey and key", "KEY"}, // the Kelvin sign folds to k
        {"ends in tap", "tape"},                        // the word would run past the line
        {"aaaa", "aa"},                                 // overlapping hits count
        {"@{b}Bold@{ub} word", "bold"},
        {"nothing", "zebra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString() + " / " + c.word.toStdString());
        TDocument doc({"@NODE N", c.line, "@ENDNODE"}, QString());
        const QList<TSearchHit> hits = SearchGuide(doc, {c.word});
        const int expected = int(PlainLine(c.line).count(c.word, Qt::CaseInsensitive));
        ASSERT_EQ(hits.size(), expected > 0 ? 1 : 0);
        if (expected > 0) {
            EXPECT_EQ(hits[0].Hits, expected);
        }
    }
}

} // namespace
