/*
 * Tests the editing operations on a Guide document: renaming a node through PrepareNodeEdit and
 * CommitNodeEdit, deleting and adding nodes, setting document properties, the unsaved-changes
 * prompt and the names used by the save dialog. PrepareNodeEdit checks the edited text and counts
 * the links it would touch without changing the document, and CommitNodeEdit then applies it,
 * optionally rewriting every reference. Several tests write the result with GuideText and read it
 * back to show the edits leave a Guide the reader accepts. Node names match without regard to
 * case, and an underscore reads as a space.
 */
#include <gtest/gtest.h>

#include "core/docedit.h"
#include "core/savetarget.h"
#include "core/writer.h"
#include "printers.h"

namespace {

// Intro -> Second Page -> Third, every node with a TOC back to Intro, and link codes between them.
std::unique_ptr<TDocument> sample()
{
    // Second Page is named as Second_Page, second_page and SECOND PAGE, so the rename and delete
    // counts cover every spelling.
    const QByteArray text =
        "@TITLE Sample\r\n@INDEX Second_Page\r\n"
        "@NODE Intro\r\n@NEXT Second_Page\r\nSee @{\"page two\" LINK Second_Page} and "
        "@{\"three\" LINK Third}.\r\n"
        "@NODE Second_Page\r\n@PREV Intro\r\n@NEXT Third\r\n@TOC Intro\r\nBack @{\"x\" LINK intro}\r\n"
        "@NODE Third\r\n@prev second_page\r\n@TOC Intro\r\n@{\"2\" LINK Second_Page}@{\"2\" LINK "
        "SECOND PAGE}\r\n";
    return TDocument::FromBytes(text, QString());
}

// Splits on newline only, giving one list entry per line of the edit text, without line ends.
QStringList lines(const char* text)
{
    return QString::fromUtf8(text).split(QStringLiteral("\n"));
}

// Writes the document as Guide text and reads it back with the same reader used for files.
std::unique_ptr<TDocument> saveAndRead(TDocument& doc)
{
    const std::optional<QByteArray> bytes = GuideText(doc, {});
    return TDocument::FromBytes(*bytes, QString());
}

// Committing with true rewrites node commands, link codes in any spelling and the document index,
// and the node is then found under its new name in any case.
TEST(NodeEdit, RenameRewritesEveryReferenceOnYes)
{
    auto doc = sample();
    TNode* page = doc->GetNode(u"Second Page");
    TNodeEdit edit = PrepareNodeEdit(*doc, *page, lines("@NODE Page_Two\n@PREV Intro\n@NEXT Third\nBody"));
    EXPECT_TRUE(edit.Renamed());
    EXPECT_EQ(edit.NewName(), "Page Two");
    // Intro: @NEXT and one link code; Third: @PREV and two link codes; the index.
    EXPECT_EQ(edit.LinkCount, 6);
    EXPECT_EQ(UpdateLinksQuestion(edit), "Update 6 links to Second Page?");
    EXPECT_EQ(doc->GetNode(u"Second Page"), page) << "preparing changes nothing";

    CommitNodeEdit(*doc, edit, true);
    EXPECT_EQ(doc->GetNode(u"page two"), page);
    EXPECT_EQ(doc->GetNode(u"Second Page"), nullptr);
    EXPECT_EQ(page->NodeName, "Page Two");
    EXPECT_EQ(page->CMDs.first(), "@NODE Page Two");
    TNode* intro = doc->GetNode(u"Intro");
    TNode* third = doc->GetNode(u"Third");
    EXPECT_EQ(intro->NextNode, "Page Two");
    EXPECT_TRUE(intro->CMDs.contains("@NEXT Page Two"));
    EXPECT_EQ(intro->Text.first(), "See @{\"page two\" LINK Page Two} and @{\"three\" LINK Third}.");
    EXPECT_EQ(third->PrevNode, "Page Two");
    EXPECT_TRUE(third->CMDs.contains("@PREV Page Two"));
    // Both spellings of the old name in Third become the new name exactly as spelled in the edit.
    EXPECT_EQ(third->Text.first(), "@{\"2\" LINK Page Two}@{\"2\" LINK Page Two}");
    EXPECT_EQ(doc->Index, "Page Two");

    // The renamed chain survives saving and reading back.
    auto back = saveAndRead(*doc);
    ASSERT_NE(back->GetNode(u"Page Two"), nullptr);
    EXPECT_EQ(back->GetNode(u"Intro")->NextNode, "Page Two");
    EXPECT_EQ(back->GetNode(u"Third")->PrevNode, "Page Two");
}

TEST(NodeEdit, RenameWithoutUpdatingLeavesTheLinks)
{
    auto doc = sample();
    TNode* page = doc->GetNode(u"Second Page");
    TNodeEdit edit = PrepareNodeEdit(*doc, *page, lines("@NODE Two\nBack @{\"x\" LINK Second_Page}"));
    EXPECT_EQ(edit.LinkCount, 7) << "the new text's own link counts too";
    // With false only the edited node changes: other nodes and the index keep the old spelling,
    // though the node's own text is stored with its underscore read as a space.
    CommitNodeEdit(*doc, edit, false);
    EXPECT_EQ(doc->GetNode(u"two"), page);
    EXPECT_EQ(doc->GetNode(u"Intro")->NextNode, "Second Page");
    EXPECT_EQ(page->Text.first(), "Back @{\"x\" LINK Second Page}");
    EXPECT_EQ(doc->Index, "Second_Page");
}

// Each spelling here is refused with ENodeEditError; Thi_rd clashes only because a node named "Thi
// rd" is added first. The throw leaves the node's text and name untouched.
TEST(NodeEdit, NameAnotherNodeHasIsRefusedInAnyForm)
{
    for (const char* name : {"intro", "INTRO", " Intro ", "Thi_rd", "third~"}) {
        SCOPED_TRACE(name);
        auto doc = sample();
        TNode* page = doc->GetNode(u"Second Page");
        if (QString(name) == "Thi_rd")
            doc->AddNode("Thi rd");
        const QStringList before = page->Text;
        EXPECT_THROW(PrepareNodeEdit(*doc, *page, QStringList{QString("@NODE ") + name, "new text"}), ENodeEditError);
        EXPECT_EQ(page->Text, before);
        EXPECT_EQ(doc->GetNode(u"Second Page"), page);
    }
}

// Changing only the letter case updates NodeName to the new spelling but is no rename, so no links
// are counted or rewritten.
TEST(NodeEdit, ChangeOfLetterCaseIsNoRename)
{
    auto doc = sample();
    TNode* page = doc->GetNode(u"Second Page");
    TNodeEdit edit = PrepareNodeEdit(*doc, *page, lines("@NODE SECOND_page\nx"));
    EXPECT_FALSE(edit.Renamed());
    EXPECT_EQ(edit.LinkCount, 0);
    CommitNodeEdit(*doc, edit, false);
    EXPECT_EQ(page->NodeName, "SECOND page");
    EXPECT_EQ(doc->GetNode(u"second page"), page);
}

// Edited text follows the reader's rules: underscores become spaces in commands and links, the
// blank before the closing brace of the link code goes, and @PREV <None> clears the previous node.
TEST(NodeEdit, TextIsTakenAsItWouldReadBack)
{
    auto doc = sample();
    TNode* intro = doc->GetNode(u"Intro");
    TNodeEdit edit = PrepareNodeEdit(
        *doc, *intro, lines("@NODE Intro\n@NEXT Second_Page\n@PREV <None>\n@TOC Third\nGo @{\"x\" LINK Second_Page }"));
    CommitNodeEdit(*doc, edit, false);
    EXPECT_EQ(intro->NextNode, "Second Page");
    EXPECT_EQ(intro->PrevNode, "");
    EXPECT_EQ(intro->TOCNode, "Third");
    EXPECT_EQ(intro->Text.first(), "Go @{\"x\" LINK Second Page}");
    EXPECT_EQ(doc->GetNode(intro->NextNode), doc->GetNode(u"Second Page"));
}

// A missing @NODE line or an unknown directive fails in the reader with EParserError; an empty
// name or one such as ~~~ fails with ENodeEditError. Either way the node keeps its text and name.
TEST(NodeEdit, BadTextLeavesTheNode)
{
    struct Case {
        const char* text;
        bool parserError;
    } cases[] = {
        {"no node line\nx", true},
        {"@NODE \nx", false},
        {"@NODE ~~~\nx", false},
        {"@NODE Intro\n@BOGUS x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto doc = sample();
        TNode* intro = doc->GetNode(u"Intro");
        const QStringList text = intro->Text;
        if (c.parserError)
            EXPECT_THROW(PrepareNodeEdit(*doc, *intro, lines(c.text)), EParserError);
        else
            EXPECT_THROW(PrepareNodeEdit(*doc, *intro, lines(c.text)), ENodeEditError);
        EXPECT_EQ(intro->Text, text);
        EXPECT_EQ(intro->NodeName, "Intro");
    }
}

// Whatever names the edits give, the saved Guide reads back.
TEST(NodeEdit, SavedAfterEditsAndAddsReadsBack)
{
    // i is raised before i % 2 is taken, so the renames alternate between committing with and
    // without link updates, and refused names are skipped.
    auto doc = sample();
    const char* renames[] = {"@NODE a_b", "@NODE a b ", "@NODE A~B", "@NODE Ab", "@NODE  second  page"};
    TNode* nodes[] = {doc->GetNode(u"Intro"), doc->GetNode(u"Third"), doc->GetNode(u"Second Page")};
    int i = 0;
    for (const char* r : renames) {
        TNode* n = nodes[i++ % 3];
        try {
            TNodeEdit edit = PrepareNodeEdit(*doc, *n, QStringList{QString(r), "text"});
            CommitNodeEdit(*doc, edit, i % 2);
        } catch (const ENodeEditError&) {
        }
    }
    // Each addition is tested with CanAddNode first, so refused names never reach AddNewNode.
    for (const char* add : {"a b", "A_B", "x_y", "X Y", "<none>", "~"})
        if (CanAddNode(doc.get(), add))
            AddNewNode(*doc, add, "", "", "");
    auto back = saveAndRead(*doc);
    EXPECT_EQ(back->NodeCount(), doc->NodeCount());
    for (TNode* n : doc->Nodes)
        EXPECT_NE(back->GetNode(n->NodeName), nullptr) << n->NodeName.toStdString();
}

TEST(NodeEdit, OneLinkTakesTheSingular)
{
    auto doc = TDocument::FromBytes("@NODE A\r\n@NEXT B\r\nText\r\n@NODE B\r\nMore\r\n", QString());
    TNodeEdit edit = PrepareNodeEdit(*doc, *doc->GetNode(u"B"), lines("@NODE Last\nMore"));
    EXPECT_EQ(edit.LinkCount, 1); // A's @NEXT
    // A count of one takes "link" rather than "links".
    EXPECT_EQ(UpdateLinksQuestion(edit), "Update 1 link to B?");
}

// With PlainText the deleted node's neighbours are joined, so Intro's @NEXT and Third's @PREV
// point at each other; link codes to it become their labels, and an index naming it is cleared.
TEST(DeleteNode, ChainClosesAndLinksBecomePlainText)
{
    auto doc = sample();
    TNode* page = doc->GetNode(u"Second Page");
    // Intro: @NEXT and a link code; Third: @PREV and two link codes; the index.
    EXPECT_EQ(LinksTo(*doc, *page), 6);
    EXPECT_EQ(DeleteNodeQuestion(*doc, *page), "Delete node Second Page? 6 links point to it.");
    // Third has two: Intro's link code and Second Page's @NEXT.
    EXPECT_EQ(DeleteNodeQuestion(*doc, *doc->GetNode(u"Third")), "Delete node Third? 2 links point to it.");

    DeleteNode(*doc, page, TDeadLinks::PlainText);
    ASSERT_EQ(doc->NodeCount(), 2);
    EXPECT_EQ(doc->GetNode(u"Second Page"), nullptr);
    TNode* intro = doc->GetNode(u"Intro");
    TNode* third = doc->GetNode(u"Third");
    EXPECT_EQ(intro->NextNode, "Third");
    EXPECT_TRUE(intro->CMDs.contains("@NEXT Third"));
    EXPECT_EQ(third->PrevNode, "Intro");
    EXPECT_TRUE(third->CMDs.contains("@PREV Intro"));
    EXPECT_EQ(intro->Text.first(), "See page two and @{\"three\" LINK Third}.");
    EXPECT_EQ(third->Text.first(), "22");
    EXPECT_TRUE(doc->Index.isEmpty());

    auto back = saveAndRead(*doc);
    EXPECT_EQ(back->NodeCount(), 2);
    EXPECT_EQ(back->GetNode(u"Intro")->NextNode, "Third");
    EXPECT_EQ(back->GetNode(u"Third")->PrevNode, "Intro");
}

// With Dangling, link codes and a TOC naming the deleted node stay as written, while the chain
// command is still dropped and FirstNode moves on to the next node.
TEST(DeleteNode, DanglingLinksStayAndTheFirstNodeMovesOn)
{
    auto doc = sample();
    TNode* intro = doc->GetNode(u"Intro");
    ASSERT_EQ(doc->FirstNode, intro);
    DeleteNode(*doc, intro, TDeadLinks::Dangling);
    TNode* page = doc->GetNode(u"Second Page");
    EXPECT_EQ(doc->FirstNode, page);
    EXPECT_TRUE(page->PrevNode.isEmpty());
    EXPECT_FALSE(page->CMDs.contains("@PREV Intro"));
    EXPECT_EQ(page->TOCNode, "Intro"); // left leading nowhere, as chosen
    EXPECT_EQ(page->Text.first(), "Back @{\"x\" LINK intro}");

    // The last node cannot go: a Guide needs one.
    DeleteNode(*doc, doc->GetNode(u"Third"), TDeadLinks::PlainText);
    EXPECT_EQ(doc->GetNode(u"Second Page")->NextNode, "");
    // Deleting the only remaining node, or one that is not in the document, throws ENodeEditError
    // and leaves one node.
    EXPECT_THROW(DeleteNode(*doc, doc->GetNode(u"Second Page"), TDeadLinks::PlainText), ENodeEditError);
    TNode stranger(QStringLiteral("Stranger"));
    EXPECT_THROW(DeleteNode(*doc, &stranger, TDeadLinks::PlainText), ENodeEditError);
    EXPECT_EQ(doc->NodeCount(), 1);
}

// A name is refused when blank, when it matches an existing node after case folding and
// underscores, when it is <None> in any case, or when it is ~; a null document accepts the name.
TEST(AddNode, NameRules)
{
    auto doc = sample();
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {{"New", true},     {"  ", false},     {"intro", false}, {"SECOND PAGE", false}, {"second_page", false},
                 {"<None>", false}, {"<NONE>", false}, {"~", false},     {"New Page", true}};
    for (const Case& c : cases)
        EXPECT_EQ(CanAddNode(doc.get(), c.name), c.ok) << c.name;
    EXPECT_TRUE(CanAddNode(nullptr, "x"));
    EXPECT_THROW(AddNewNode(*doc, "INTRO", "", "", ""), ENodeEditError);
}

// AddNewNode takes the name, then the next, previous and TOC links. It trims the name and reads
// underscores as spaces, NoneStr and empty both mean no link, and each given link becomes a
// command and the matching field. The first node added becomes FirstNode and stays so.
TEST(AddNode, LinksBecomeCommandsAndFields)
{
    TDocument doc;
    TNode* first = AddNewNode(doc, " First ", "", NoneStr, "");
    EXPECT_EQ(doc.FirstNode, first);
    EXPECT_EQ(first->CMDs, QStringList{"@NODE First"});
    TNode* second = AddNewNode(doc, "Second_One", "First", NoneStr, " First ");
    EXPECT_EQ(second->NodeName, "Second One");
    EXPECT_EQ(second->CMDs, (QStringList{"@NODE Second One", "@NEXT First", "@TOC First"}));
    EXPECT_EQ(second->NextNode, "First");
    EXPECT_EQ(second->PrevNode, "");
    EXPECT_EQ(second->TOCNode, "First");
    EXPECT_EQ(doc.FirstNode, first);
}

// SetProperties trims each text field, stores the index name, and makes the given main node
// FirstNode.
TEST(Properties, StoredTrimmedWithIndexAndMainPage)
{
    auto doc = sample();
    TNode* third = doc->GetNode(u"Third");
    SetProperties(*doc, {" T ", " A", "1 ", "", " \u00a9 Me ", QDate(2024, 2, 29), "Third", third});
    EXPECT_EQ(doc->Title, "T");
    EXPECT_EQ(doc->Author, "A");
    EXPECT_EQ(doc->Version, "1");
    EXPECT_EQ(doc->Copyright, "\u00a9 Me");
    EXPECT_EQ(doc->DateValue(), QDate(2024, 2, 29));
    EXPECT_EQ(doc->Index, "Third");
    EXPECT_EQ(doc->FirstNode, third);
    // "<None>" for both: no index, no first node; a node of another document is none too.
    TNode stranger("x");
    SetProperties(*doc, {"T", "", "", "", "", QDate(2024, 1, 1), "", &stranger});
    EXPECT_EQ(doc->Index, "");
    EXPECT_EQ(doc->FirstNode, nullptr);
    auto back = saveAndRead(*doc);
    EXPECT_EQ(back->Copyright, "");
    EXPECT_EQ(back->NodeCount(), 3);
}

// The @DATE text is kept in DateText with Date at 0, and is written back unchanged unless
// DateChanged is set; once it is set, DateText is cleared and the chosen date is saved.
TEST(Properties, UnreadableDateTextStaysUnlessTheDateWasChanged)
{
    const QByteArray text = "@TITLE T\r\n@DATE 10 Dec 2020\r\n@NODE N\r\nx\r\n";
    auto doc = TDocument::FromBytes(text, QString());
    ASSERT_EQ(doc->DateText, "10 Dec 2020");
    TDocProperties p{"T2", "", "", "", "", QDate(2026, 12, 13), "", doc->FirstNode};
    p.DateChanged = false; // the window showed today and the user left it
    SetProperties(*doc, p);
    EXPECT_EQ(doc->Title, "T2");
    EXPECT_EQ(doc->Date, 0);
    EXPECT_TRUE(GuideText(*doc, {})->contains("@DATE 10 Dec 2020\r\n"));
    p.DateChanged = true;
    SetProperties(*doc, p);
    EXPECT_EQ(doc->DateText, "");
    EXPECT_EQ(saveAndRead(*doc)->DateValue(), QDate(2026, 12, 13));
    // A document without such a text takes the date as shown.
    TDocument fresh;
    p.Main = nullptr;
    p.DateChanged = false;
    SetProperties(fresh, p);
    EXPECT_EQ(fresh.DateValue(), QDate(2026, 12, 13));
}

TEST(Properties, CopyrightSignSurvivesSaving)
{
    TDocument doc;
    AddNewNode(doc, "N", "", "", "");
    SetProperties(doc, {"T", "", "", "", "\u00a9 2024", QDate(2024, 1, 1), "", doc.FirstNode});
    const QByteArray bytes = *GuideText(doc, {});
    EXPECT_TRUE(bytes.contains("@COPYRIGHT \x7f 2024\r\n"));
    EXPECT_EQ(TDocument::FromBytes(bytes, QString())->Copyright, "\u00a9 2024");
}

// With no document or no title the name is Untitled; a title is used until a file name is set,
// then the file's name.
TEST(UnsavedChanges, QuestionAndAnswers)
{
    TDocument doc;
    EXPECT_EQ(SaveChangesQuestion(nullptr), "Save changes to Untitled?");
    EXPECT_EQ(SaveChangesQuestion(&doc), "Save changes to Untitled?");
    doc.Title = "My Guide";
    EXPECT_EQ(SaveChangesQuestion(&doc), "Save changes to My Guide?");
    doc.FileName = "/tmp/x/manual.gde";
    EXPECT_EQ(SaveChangesQuestion(&doc), "Save changes to manual.gde?");

    // MayDropChanges asks only when modified, returns true on Discard and false on Cancel, and on
    // Save returns what the save returned; over five runs that means four questions and two saves.
    int asked = 0, saved = 0;
    auto run = [&](bool modified, TUnsavedAnswer answer, bool saveWorks) {
        return MayDropChanges(
            modified,
            [&] {
                ++asked;
                return answer;
            },
            [&] {
                ++saved;
                return saveWorks;
            });
    };
    EXPECT_TRUE(run(false, TUnsavedAnswer::Cancel, false));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(run(true, TUnsavedAnswer::Discard, false));
    EXPECT_FALSE(run(true, TUnsavedAnswer::Cancel, true));
    EXPECT_TRUE(run(true, TUnsavedAnswer::Save, true));
    EXPECT_FALSE(run(true, TUnsavedAnswer::Save, false)) << "a failed save keeps the document";
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(saved, 2);
}

// SaveDialogStartName drops .gde, compared without case, when the file lies in the given folder,
// compared without case and ignoring a trailing slash; otherwise it keeps the full path, and other
// extensions stay.
TEST(SaveTarget, DialogNames)
{
    EXPECT_EQ(SaveDialogStartName("/home/u/Guides/manual.gde", "/home/u/guides/"), "manual");
    EXPECT_EQ(SaveDialogStartName("/home/u/Guides/manual.GDE", "/home/u/Guides"), "manual");
    EXPECT_EQ(SaveDialogStartName("/home/u/Other/manual.gde", "/home/u/Guides"), "/home/u/Other/manual");
    EXPECT_EQ(SaveDialogStartName("/home/u/Guides/m.gdz", "/home/u/Guides"), "m.gdz");
    EXPECT_EQ(SaveDialogStartName("", "/x"), "");

    // SaveTargetName adds .gdz only when both advanced and blobs are set and .gde otherwise, keeps
    // an extension already given, and when a path is chosen sets dir to its folder with a trailing
    // slash.
    struct Case {
        const char* chosen;
        bool advanced, blobs;
        const char* target;
        const char* dir;
    } cases[] = {
        {"manual", false, false, "/d/manual.gde", "/d"},
        {"manual", true, true, "/d/manual.gdz", "/d"},
        {"manual", false, true, "/d/manual.gde", "/d"},
        {"manual.txt", true, true, "/d/manual.txt", "/d"},
        {"/e/f/manual", false, false, "/e/f/manual.gde", "/e/f/"},
        {"/e.x/manual", false, false, "/e.x/manual.gde", "/e.x/"},
        {"/e/M.GDZ", false, false, "/e/M.GDZ", "/e/"},
    };
    for (const Case& c : cases) {
        QString dir = "/d";
        EXPECT_EQ(SaveTargetName(c.chosen, dir, c.advanced, c.blobs), c.target) << c.chosen;
        EXPECT_EQ(dir, c.dir) << c.chosen;
    }
    // HasExtension looks only at the file part, and an empty extension matches a name without one.
    EXPECT_TRUE(HasExtension("/e/M.GDZ", "gdz"));
    EXPECT_FALSE(HasExtension("/e.gdz/M", "gdz"));
    EXPECT_TRUE(HasExtension("/e.gdz/M", ""));

    // TypeChangedName drops the folder and puts the filter's first extension in place of the old
    // one; wildcard-only filters and blank names give a null string.
    EXPECT_EQ(TypeChangedName("manual.gde", "*.gdz"), "manual.gdz");
    EXPECT_EQ(TypeChangedName("/a/b/manual.gdz", "*.gde;*.guide"), "manual.gde");
    EXPECT_EQ(TypeChangedName("manual", "*.gdz"), "manual.gdz");
    EXPECT_TRUE(TypeChangedName("manual.gde", "*.*").isNull());
    EXPECT_TRUE(TypeChangedName("manual.gde", "*").isNull());
    EXPECT_TRUE(TypeChangedName("  ", "*.gdz").isNull());
}

} // namespace
