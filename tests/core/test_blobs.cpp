/*
 * Exercises the BLOB helpers on a small document. Renaming one BLOB rewrites the @IMAGE lines that
 * show it, and ApplyBLOBChanges deletes, replaces and renames in one run. Size text, list rows and
 * delete questions are checked as exact strings. Each test builds a fresh document from sample(),
 * so no change carries into another test. A refused rename or apply must leave node text, data and
 * names as they were, and BLOB names match without regard to letter case.
 */
#include <gtest/gtest.h>

#include "core/blobs.h"
#include "core/document.h"
#include "printers.h"

namespace {

// Nodes A, B and C; LOGO is shown twice in A (quoted and bare, in other letter cases) and once in B; PIC in C.
std::unique_ptr<TDocument> sample()
{
    // Node text is assigned directly, so the @IMAGE lines keep their mixed case and quoting while
    // the BLOB names use yet another case; the tests rely on this to show that matching ignores
    // case.
    auto doc = std::make_unique<TDocument>();
    doc->AddNode("A")->Text = QStringList{"text", "@IMAGE \"DATA:LOGO\"", "@image data:logo", "more"};
    doc->AddNode("B")->Text = QStringList{"@Image \"data:Logo\"", "@IMAGE \"DATA:PIC\""};
    doc->AddNode("C")->Text = QStringList{"@IMAGE DATA:PIC", "@IMAGE \"DATA:LOGO2\""};
    // The sizes 10, 20 and 30 differ so later checks on Data can tell which BLOB ended up under
    // which name.
    doc->AddBLOB(QByteArray(10, 'l'), "Logo");
    doc->AddBLOB(QByteArray(20, 'p'), "Pic");
    doc->AddBLOB(QByteArray(30, 'q'), "Logo2");
    return doc;
}

// Below 1024 the count is shown in bytes; from 1024 on it takes two decimals in the largest binary
// unit, so 1536 gives 1.50 KiB and 1048575 rounds to 1.00 MiB rather than 1024.00 KiB.
TEST(BLOBs, SizeStr)
{
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "0 bytes"},           {1023, "1023 bytes"},   {1024, "1.00 KiB"},
                 {2048, "2.00 KiB"},        {1536, "1.50 KiB"},      {1024 * 1024 - 1, "1.00 MiB"},
                 {1024 * 1024, "1.00 MiB"}, {5LL << 30, "5.00 GiB"}, {std::numeric_limits<qint64>::max(), "8.00 EiB"}};
    for (const auto& c : cases)
        EXPECT_EQ(SizeStr(c.bytes), c.text) << c.bytes;
    // A list row is the name, a tab, the character with code 6 and the size text; BLOBRowName
    // gives the name back from such a row.
    EXPECT_EQ(BLOBRow("LOGO", 1024), QString("LOGO\t") + QChar(6) + "1.00 KiB");
    EXPECT_EQ(BLOBRowName(BLOBRow("LOGO", 1024)), "LOGO");
}

// Quoted and bare lines naming LOGO in any case all come out as the quoted upper-case DATA: form
// carrying the new name's own spelling, and the old name no longer finds the BLOB.
TEST(BLOBs, RenameRewritesQuotedAndBareImageLines)
{
    auto doc = sample();
    TBLOB* logo = doc->GetBLOB(u"LOGO");
    RenameBLOB(*doc, logo, "Title");
    EXPECT_EQ(doc->GetNode(u"A")->Text,
              (QStringList{"text", "@IMAGE \"DATA:Title\"", "@IMAGE \"DATA:Title\"", "more"}));
    EXPECT_EQ(doc->GetNode(u"B")->Text, (QStringList{"@IMAGE \"DATA:Title\"", "@IMAGE \"DATA:PIC\""}));
    // A line showing another BLOB whose name merely starts alike is left alone.
    EXPECT_EQ(doc->GetNode(u"C")->Text, (QStringList{"@IMAGE DATA:PIC", "@IMAGE \"DATA:LOGO2\""}));
    EXPECT_EQ(doc->GetBLOB(u"title"), logo);
    EXPECT_EQ(doc->GetBLOB(u"LOGO"), nullptr);
    EXPECT_EQ(logo->Name, "Title");
}

// Changing only the letter case still counts as a rename: the bare lower-case line in A is
// rewritten quoted as "DATA:LOGO".
TEST(BLOBs, RenameOfLetterCaseOnlyStillRewrites)
{
    auto doc = sample();
    TBLOB* logo = doc->GetBLOB(u"LOGO");
    RenameBLOB(*doc, logo, "LOGO");
    EXPECT_EQ(doc->GetNode(u"A")->Text[2], "@IMAGE \"DATA:LOGO\"");
    EXPECT_EQ(doc->GetBLOB(u"logo"), logo);
    // The same name exactly changes nothing, not even the way lines are written.
    RenameBLOB(*doc, doc->GetBLOB(u"PIC"), "Pic");
    // Renaming Pic to exactly Pic leaves C's bare line untouched, unlike the case-only rename
    // above.
    EXPECT_EQ(doc->GetNode(u"C")->Text[0], "@IMAGE DATA:PIC");
}

// A name another BLOB holds, compared without case, throws EBLOBNameError before anything is
// changed: node text, the other BLOB's data and the old name all stay.
TEST(BLOBs, RenameToAnotherBLOBsNameIsRefused)
{
    auto doc = sample();
    const QStringList before = doc->GetNode(u"A")->Text;
    try {
        RenameBLOB(*doc, doc->GetBLOB(u"LOGO"), "pic");
        FAIL() << "no error";
    } catch (const EBLOBNameError& e) {
        EXPECT_EQ(e.message(),
                  "Cannot rename BLOB \"Logo\" to \"pic\": the document already has a BLOB with that name");
    }
    EXPECT_EQ(doc->GetNode(u"A")->Text, before);
    EXPECT_EQ(doc->GetBLOB(u"PIC")->Data, QByteArray(20, 'p'));
    EXPECT_EQ(doc->GetBLOB(u"LOGO")->Name, "Logo");
}

// One node takes the singular and three or more take a serial comma; up to six nodes are listed by
// name, while seven or more give only the count, and none asks about an unreferenced BLOB.
TEST(BLOBs, DeleteQuestions)
{
    const QString tail = "\r\n\r\nDeleting this BLOB will remove these references.\r\n\r\nOK?";
    EXPECT_EQ(DeleteBLOBQuestion("X", {}), "Delete unreferenced BLOB \"X\"?");
    EXPECT_EQ(DeleteBLOBQuestion("X", {"N1"}), "BLOB \"X\" is referenced in node \"N1\".\r\n\r\n"
                                               "Deleting this BLOB will remove the reference.\r\n\r\nOK?");
    EXPECT_EQ(DeleteBLOBQuestion("X", {"N1", "N2"}), "BLOB \"X\" is referenced in nodes \"N1\" and \"N2\"." + tail);
    EXPECT_EQ(DeleteBLOBQuestion("X", {"N1", "N2", "N3"}),
              "BLOB \"X\" is referenced in nodes \"N1\", \"N2\", and \"N3\"." + tail);
    EXPECT_EQ(DeleteBLOBQuestion("X", {"1", "2", "3", "4", "5", "6"}),
              "BLOB \"X\" is referenced in nodes \"1\", \"2\", \"3\", \"4\", \"5\", and \"6\"." + tail);
    EXPECT_EQ(DeleteBLOBQuestion("X", {"1", "2", "3", "4", "5", "6", "7"}),
              "BLOB \"X\" is referenced in 7 different nodes." + tail);

    // From a document: two lines in one node and one in another name those two nodes once each.
    auto doc = sample();
    // The document overload gathers the nodes whose lines show the BLOB: A has two such lines and
    // B one, yet each node is named once, and C's LOGO2 line does not count for LOGO.
    EXPECT_EQ(DeleteBLOBQuestion(*doc, doc->GetBLOB(u"LOGO")),
              "BLOB \"Logo\" is referenced in nodes \"A\" and \"B\"." + tail);
}

// The list passed in holds the BLOBs to keep, so Logo is deleted along with every line showing it,
// while Pic's NewData and NewName are applied and then cleared.
TEST(BLOBs, ApplyDeletesReplacesAndRenames)
{
    auto doc = sample();
    TBLOB* pic = doc->GetBLOB(u"PIC");
    TBLOB* logo2 = doc->GetBLOB(u"LOGO2");
    pic->NewData = "new";
    pic->NewName = "Photo";
    ApplyBLOBChanges(*doc, {logo2, pic}); // Logo is no longer listed
    EXPECT_EQ(doc->GetBLOB(u"LOGO"), nullptr);
    EXPECT_EQ(doc->GetNode(u"A")->Text, (QStringList{"text", "more"}));
    EXPECT_EQ(doc->GetNode(u"B")->Text, (QStringList{"@IMAGE \"DATA:Photo\""}));
    EXPECT_EQ(doc->GetNode(u"C")->Text, (QStringList{"@IMAGE \"DATA:Photo\"", "@IMAGE \"DATA:LOGO2\""}));
    EXPECT_EQ(doc->GetBLOB(u"photo"), pic);
    EXPECT_EQ(pic->Data, "new");
    EXPECT_TRUE(pic->NewData.isEmpty());
    EXPECT_TRUE(pic->NewName.isEmpty());
    EXPECT_EQ(doc->BLOBs().size(), 2);
}

// Renames are applied as a set: a BLOB may take the name of one deleted in the same run, and a
// chain such as Pic to Logo2 while Logo2 goes to Other leaves each line following its own BLOB.
TEST(BLOBs, ApplyTakesTheNameOfADeletedBLOBAndFollowsChains)
{
    auto doc = sample();
    TBLOB* logo = doc->GetBLOB(u"LOGO");
    TBLOB* pic = doc->GetBLOB(u"PIC");
    TBLOB* logo2 = doc->GetBLOB(u"LOGO2");
    // Logo is deleted and Pic takes its name: the deleted picture's lines go, Pic's lines follow Pic.
    pic->NewName = "Logo";
    ApplyBLOBChanges(*doc, {pic, logo2});
    EXPECT_EQ(doc->GetNode(u"A")->Text, (QStringList{"text", "more"}));
    EXPECT_EQ(doc->GetNode(u"B")->Text, (QStringList{"@IMAGE \"DATA:Logo\""}));
    EXPECT_EQ(doc->GetBLOB(u"LOGO"), pic);
    (void)logo;

    // Pic goes to Logo2's name while Logo2 moves on to Other, in one run.
    auto doc2 = sample();
    doc2->GetBLOB(u"PIC")->NewName = "Logo2";
    doc2->GetBLOB(u"LOGO2")->NewName = "Other";
    ApplyBLOBChanges(*doc2, doc2->BLOBs());
    EXPECT_EQ(doc2->GetNode(u"C")->Text, (QStringList{"@IMAGE \"DATA:Logo2\"", "@IMAGE \"DATA:Other\""}));
    // The data sizes prove the moves: 20 bytes were Pic's and 30 bytes were Logo2's.
    EXPECT_EQ(doc2->GetBLOB(u"LOGO2")->Data, QByteArray(20, 'p'));
    EXPECT_EQ(doc2->GetBLOB(u"OTHER")->Data, QByteArray(30, 'q'));
}

// When two kept BLOBs would end up under one name, the whole run is refused: Pic's data and C's
// line stay, and the pending NewName ends up empty.
TEST(BLOBs, ApplyRefusesTwoBLOBsUnderOneName)
{
    auto doc = sample();
    doc->GetBLOB(u"PIC")->NewName = "LOGO";
    doc->GetBLOB(u"PIC")->NewData = "x";
    EXPECT_THROW(ApplyBLOBChanges(*doc, doc->BLOBs()), EBLOBNameError);
    EXPECT_EQ(doc->GetBLOB(u"PIC")->Data, QByteArray(20, 'p'));
    EXPECT_EQ(doc->GetNode(u"C")->Text[0], "@IMAGE DATA:PIC");
    EXPECT_TRUE(doc->GetBLOB(u"PIC")->NewName.isEmpty());
}

// BLOBRenameClash checks a proposed name against the listed rows without case, counting a row's
// pending NewName in place of its current name; it returns an empty string when free, otherwise
// the message to show.
TEST(BLOBs, RenameClashAgainstListedRows)
{
    auto doc = sample();
    QList<TBLOB*> rows = doc->BLOBs();
    TBLOB* logo = doc->GetBLOB(u"LOGO");
    TBLOB* pic = doc->GetBLOB(u"PIC");
    EXPECT_EQ(BLOBRenameClash(rows, logo, "logo"), "");
    EXPECT_EQ(BLOBRenameClash(rows, logo, "PIC"), "Another BLOB is already named \"Pic\"; choose a different name");
    pic->NewName = "Photo";
    // Once Pic is pending a rename to Photo, its old name is free and Photo is taken instead.
    EXPECT_EQ(BLOBRenameClash(rows, logo, "PIC"), "");
    EXPECT_NE(BLOBRenameClash(rows, logo, "photo"), "");
    rows.removeOne(pic); // a row deleted in this run frees its name
    EXPECT_EQ(BLOBRenameClash(rows, logo, "photo"), "");
}

} // namespace
