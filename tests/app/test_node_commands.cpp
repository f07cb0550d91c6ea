// The node commands as a person uses them: the node editor's question before typing is lost, Delete Node, a node
// added and cancelled, the document commands after New Guide, the editor's place and preview, the picture picker,
// the Document Navigation Order window and the words of the windows.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "core/document.h"
#include "mainform_fixture.h"
#include "modal.h"
#include "services/formpos.h"
#include "services/inifiles.h"
#include "services/prompts.h"
#include "testutil.h"
#include "viewer/addform.h"
#include "viewer/docform.h"
#include "viewer/linkform.h"
#include "viewer/viewform.h"
#include "zx/ui/imgpickform.h"

using namespace apptest;

namespace {

QString Plain(QString s)
{
    return s.remove(u'&');
}

// Answers the next question box (a TMessageForm) by clicking the button captioned Button; the question's text is
// kept in Asked.
void AnswerNext(const QString& Button, QStringList* Asked = nullptr)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, Button, Asked] {
        auto* box = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer->stop();
        timer->deleteLater();
        if (Asked) {
            QStringList parts;
            for (QLabel* l : box->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    parts << l->text();
            *Asked << parts.join(u'\n');
        }
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (Plain(b->text()) == Button) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << Button.toStdString();
        box->reject();
    });
    timer->start();
}

// Runs Action in the next modal window of type W once it is the active one (inside its own event loop), then
// closes it if the action did not, so that a failing check cannot leave the test waiting.
template <class W> void InWindow(std::function<void(W*)> Action, int Tries = testutil::PatientWaitMs / 10)
{
    QTimer::singleShot(Tries == testutil::PatientWaitMs / 10 ? 0 : 10, [Action, Tries] {
        auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!window) {
            if (Tries > 0)
                InWindow<W>(Action, Tries - 1);
            else
                ADD_FAILURE() << "the window did not open";
            return;
        }
        Action(window);
        if (window->isVisible())
            window->reject();
    });
}

void Click(QWidget* W)
{
    QTest::mouseClick(W, Qt::LeftButton, Qt::NoModifier, W->rect().center());
}

QByteArray ChainGuide()
{
    return "@TITLE Chain\r\n"
           "@NODE Alpha\r\n@NEXT Beta\r\nGo to @{\"the second\" LINK Beta}.\r\n"
           "@NODE Beta\r\n@PREV Alpha\r\n@NEXT Gamma\r\nThe second node.\r\n"
           "@NODE Gamma\r\n@PREV Beta\r\nBack to @{\"beta\" LINK Beta} or @{\"alpha\" LINK Alpha}.\r\n";
}

class NodeCommands : public MainFormTest {
protected:
    TestForm& Open(const QByteArray& Text)
    {
        TestForm& f = Start();
        const QString file = FDir.filePath(QStringLiteral("chain.gde"));
        EXPECT_TRUE(testutil::writeFile(file, Text));
        f.NextFile = file;
        Click(f.LoadBtn);
        EXPECT_TRUE(f.Errors.isEmpty());
        // The window has the keyboard, as on a desktop (its shortcuts need it).
        QApplication::setActiveWindow(&f);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        return f;
    }
    QTemporaryDir FDir;
};

} // namespace

TEST_F(NodeCommands, EditorAsksBeforeTypingIsLostAndOkWithoutChangeChangesNothing)
{
    TestForm& f = Open(ChainGuide());
    ASSERT_EQ(f.Node()->NodeName, "Alpha");
    const QStringList text = f.Node()->Text;

    // OK without a change: the Guide is not changed.
    InWindow<TViewForm>([](TViewForm* v) {
        EXPECT_EQ(v->windowTitle(), QStringLiteral("Edit Node \u2014 Alpha"));
        Click(v->OkBtn);
    });
    Click(f.NodeEditBtn);
    EXPECT_FALSE(f.Modified());

    // Typing, then Esc: the question; Cancel stays, No drops the typing.
    QStringList asked;
    InWindow<TViewForm>([&asked](TViewForm* v) {
        QTest::keyClicks(v->Memo, QStringLiteral("A new paragraph."));
        AnswerNext(QStringLiteral("Cancel"), &asked);
        QTest::keyClick(v->Memo, Qt::Key_Escape);
        EXPECT_TRUE(v->isVisible());
        EXPECT_TRUE(v->Memo->toPlainText().contains(QStringLiteral("A new paragraph.")));
        AnswerNext(QStringLiteral("No"), &asked);
        QTest::keyClick(v->Memo, Qt::Key_Escape);
        EXPECT_FALSE(v->isVisible());
    });
    Click(f.NodeEditBtn);
    EXPECT_EQ(asked, (QStringList{"Save changes to Alpha?", "Save changes to Alpha?"}));
    EXPECT_EQ(f.Node()->Text, text);
    EXPECT_FALSE(f.Modified());

    // "_" typed in the name is the space it stands for; the Cancel button drops changes without a question.
    InWindow<TViewForm>([](TViewForm* v) {
        v->NodeName->setFocus();
        v->NodeName->end(false);
        QTest::keyClicks(v->NodeName, QStringLiteral("_one"));
        EXPECT_EQ(v->NodeName->text(), QStringLiteral("Alpha one"));
        Click(v->CancelBtn);
    });
    Click(f.NodeEditBtn);
    EXPECT_EQ(f.Node()->NodeName, "Alpha");
    EXPECT_FALSE(f.Modified());

    // The close box with changes, and Yes: kept as OK keeps them.
    InWindow<TViewForm>([](TViewForm* v) {
        QTest::keyClicks(v->Memo, QStringLiteral("Kept words. "));
        AnswerNext(QStringLiteral("Yes"));
        v->close(); // as the window's close box does
    });
    Click(f.NodeEditBtn);
    EXPECT_TRUE(f.Node()->Text.join(u'\n').contains(QStringLiteral("Kept words.")));
    EXPECT_TRUE(f.Modified());
}

TEST_F(NodeCommands, DeleteNodeMendsTheChainAndAsksAboutTheLinks)
{
    TestForm& f = Open(ChainGuide());
    ASSERT_TRUE(f.DeleteNodeBtn->isVisible());
    // Alpha -> Beta by its link: Back leads to Alpha.
    f.PageAnchorClick(QStringLiteral("#BETA"));
    ASSERT_EQ(f.Node()->NodeName, "Beta");
    f.Page()->setFocus();

    // The Delete key, Cancel: nothing happens.
    QStringList asked;
    AnswerNext(QStringLiteral("Cancel"), &asked);
    QTest::keyClick(f.Page(), Qt::Key_Delete);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Delete node Beta? 4 links point to it.")))
        << asked[0].toStdString();
    EXPECT_EQ(f.Document()->NodeCount(), 3);
    EXPECT_FALSE(f.Modified());

    // Again, the links become plain text.
    AnswerNext(QStringLiteral("Delete, links become text"));
    QTest::keyClick(f.Page(), Qt::Key_Delete);
    EXPECT_EQ(f.Document()->NodeCount(), 2);
    EXPECT_EQ(f.Document()->GetNode(u"Beta"), nullptr);
    EXPECT_EQ(f.Node()->NodeName, "Alpha"); // back where the user came from
    EXPECT_TRUE(f.Path().isEmpty());
    EXPECT_EQ(f.Node()->NextNode, "Gamma");
    EXPECT_EQ(f.Node()->Text.first(), "Go to the second.");
    EXPECT_EQ(f.Document()->GetNode(u"Gamma")->PrevNode, "Alpha");
    EXPECT_TRUE(f.Modified());

    // The button, keeping Gamma's link to Alpha as a link that leads nowhere.
    AnswerNext(QStringLiteral("Delete, keep the links"));
    Click(f.DeleteNodeBtn);
    EXPECT_EQ(f.Document()->NodeCount(), 1);
    EXPECT_EQ(f.Node()->NodeName, "Gamma");
    EXPECT_EQ(f.Document()->FirstNode, f.Node());
    EXPECT_TRUE(f.Node()->Text.first().contains(QStringLiteral("LINK Alpha")));
    // The last node cannot go.
    EXPECT_FALSE(f.DeleteNodeBtn->isEnabled());
    QTest::keyClick(f.Page(), Qt::Key_Delete);
    EXPECT_EQ(f.Document()->NodeCount(), 1);
}

TEST_F(NodeCommands, CancelInTheEditorOfANewNodeRemovesIt)
{
    TestForm& f = Open(ChainGuide());
    InWindow<TAddForm>([](TAddForm* a) {
        QTest::keyClicks(a->NodeName, QStringLiteral("Extra"));
        InWindow<TViewForm>([](TViewForm* v) {
            QTest::keyClicks(v->Memo, QStringLiteral("words"));
            Click(v->CancelBtn); // Cancel drops without a question
        });
        Click(a->OkBtn);
    });
    Click(f.AddBtn);
    EXPECT_EQ(f.Document()->NodeCount(), 3);
    EXPECT_EQ(f.Document()->GetNode(u"Extra"), nullptr);
    EXPECT_EQ(f.Node()->NodeName, "Alpha");
    EXPECT_FALSE(f.Path().contains(nullptr));
    EXPECT_TRUE(f.Path().isEmpty());
    EXPECT_FALSE(f.Modified()); // the Guide is as it was
}

TEST_F(NodeCommands, NewGuideAndAddNodeShowTheLinkCommandsAtOnce)
{
    TestForm& f = Start();
    InWindow<TDocForm>([](TDocForm* d) {
        QTest::keyClicks(d->DocTitle, QStringLiteral("Fresh"));
        InWindow<TAddForm>([](TAddForm* a) {
            QTest::keyClicks(a->NodeName, QStringLiteral("Start"));
            InWindow<TViewForm>([](TViewForm* v) { Click(v->OkBtn); });
            Click(a->OkBtn);
        });
        Click(d->OkBtn);
    });
    Click(f.NewBtn);
    ASSERT_NE(f.Document(), nullptr);
    ASSERT_EQ(f.Document()->NodeCount(), 1);
    // One node: the commands are there, the two that need two nodes are not enabled.
    EXPECT_TRUE(f.LinkBtn->isVisible());
    EXPECT_TRUE(f.OrderBtn->isVisible());
    EXPECT_FALSE(f.LinkBtn->isEnabled());
    EXPECT_FALSE(f.DeleteNodeBtn->isEnabled());

    InWindow<TAddForm>([](TAddForm* a) {
        QTest::keyClicks(a->NodeName, QStringLiteral("Second"));
        InWindow<TViewForm>([](TViewForm* v) { Click(v->OkBtn); });
        Click(a->OkBtn);
    });
    Click(f.AddBtn);
    ASSERT_EQ(f.Document()->NodeCount(), 2);
    for (QToolButton* b : {f.LinkBtn, f.OrderBtn, f.DeleteNodeBtn}) {
        EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    }
}

TEST_F(NodeCommands, SaveGuideAppearingMovesNoOtherButton)
{
    TestForm& f = Open(ChainGuide());
    QApplication::processEvents();
    ASSERT_TRUE(f.SaveBtn->isHidden());
    const QPoint newAt = f.NewBtn->pos(), editAt = f.NodeEditBtn->pos();
    InWindow<TViewForm>([](TViewForm* v) {
        QTest::keyClicks(v->Memo, QStringLiteral("x"));
        Click(v->OkBtn);
    });
    Click(f.NodeEditBtn);
    QApplication::processEvents();
    ASSERT_TRUE(f.SaveBtn->isVisible());
    EXPECT_EQ(f.NewBtn->pos(), newAt);
    EXPECT_EQ(f.NodeEditBtn->pos(), editAt);
    // The hints are spelt right.
    EXPECT_EQ(f.ViewBLOBsBtn->toolTip(), QStringLiteral("View imported BLOBs (Binary Large OBjects - Images)"));
    EXPECT_EQ(f.StyleFont->toolTip(), QStringLiteral("Rendering uses Font Styles to signify Bold/Italic/Link"));
}

TEST_F(NodeCommands, EditorOpensBesideTheWindowAndThePreviewStaysAtTheEditedLine)
{
    QByteArray text = "@NODE Big\r\n";
    for (int i = 1; i <= 300; ++i)
        text += "Line " + QByteArray::number(i) + " of a long node.\r\n";
    TestForm& f = Open(text);
    // The first open dialog starts in the documents folder.
    EXPECT_EQ(QDir::cleanPath(f.DialogDir), QDir::cleanPath(DocumentsFolder()));

    QPoint placed, expected;
    int scroll = -1, maximum = -1;
    bool lineInView = false;
    InWindow<TViewForm>([&](TViewForm* v) {
        placed = v->frameGeometry().topLeft();
        expected = BesidePosition(f.frameGeometry(), v->frameGeometry().size(), f.screen()->availableGeometry());
        // Line 20: Ctrl+Home, then Down.
        QTest::keyClick(v->Memo, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 19; ++i)
            QTest::keyClick(v->Memo, Qt::Key_Down);
        QTest::keyClicks(v->Memo, QStringLiteral("typed "));
        QApplication::processEvents();
        scroll = f.Page()->verticalScrollBar()->value();
        maximum = f.Page()->verticalScrollBar()->maximum();
        const QRect r = TextRect(f.Page(), QStringLiteral("typed Line 20"));
        lineInView = r.isValid() && f.Page()->viewport()->rect().intersects(r);
        Click(v->CancelBtn);
    });
    Click(f.NodeEditBtn);
    EXPECT_EQ(placed, expected);
    EXPECT_GT(maximum, 0);
    EXPECT_LT(scroll, maximum);
    EXPECT_TRUE(lineInView);
}

TEST_F(NodeCommands, PictureButtonListsEveryPictureThePageShows)
{
    TMainForm::OverrideAdvancedMode(true);
    const std::shared_ptr<void> restore(nullptr, [](void*) { TMainForm::OverrideAdvancedMode(std::nullopt); });
    TestForm& f = Open("@NODE Pics\r\n@IMAGE \"DATA:WIDE\"\r\n@IMAGE \"DATA:SCREEN\"\r\nText.\r\n");
    // A 320x256 Layer 2 picture with its palette, as the conversion stores it, and a Spectrum screen.
    f.Document()->AddBLOB(QByteArray(512 + 81920, '\x11'), QStringLiteral("WIDE"));
    f.Document()->AddBLOB(QByteArray(6912, '\0'), QStringLiteral("SCREEN"));
    f.RefreshNode();
    EXPECT_EQ(f.Page()->PictureCount(), 2); // the page shows both

    int listed = -1;
    InWindow<TViewForm>([&listed](TViewForm* v) {
        InWindow<TImgPickForm>([&listed](TImgPickForm* p) {
            listed = p->Count();
            Click(p->CancelBtn);
        });
        Click(v->PictureBtn);
        Click(v->CancelBtn);
    });
    Click(f.NodeEditBtn);
    EXPECT_EQ(listed, 2);
}

TEST_F(NodeCommands, NavigationOrderHasHeadingsFullColumnsAndNone)
{
    TestForm& f = Open(ChainGuide());
    InWindow<TLinkForm>([](TLinkForm* l) {
        QApplication::processEvents();
        EXPECT_EQ(l->NodeHeading->text(), QStringLiteral("Node"));
        EXPECT_EQ(l->NextHeading->text(), QStringLiteral("Next Node"));
        EXPECT_EQ(l->PrevHeading->text(), QStringLiteral("Prev Node"));
        ASSERT_EQ(l->Panels().size(), 3);
        for (const TMyPanel* p : l->Panels()) {
            EXPECT_GE(p->Next->width(), 100);
            EXPECT_GE(p->Prev->width(), 100);
        }
        // The columns start where their headings are.
        const TMyPanel* first = l->Panels().first();
        EXPECT_EQ(first->Next->mapTo(l, QPoint(0, 0)).x(), l->NextHeading->mapTo(l, QPoint(0, 0)).x());
        // Alpha's Next: "<None>" first in the list, chosen with the keyboard.
        TLinkCombo* next = l->Panel(QStringLiteral("Alpha"))->Next;
        EXPECT_EQ(next->currentText(), QStringLiteral("Beta"));
        Click(next); // opens the list
        EXPECT_EQ(next->itemText(0), QStringLiteral("<None>"));
        QTest::keyClick(next->view(), Qt::Key_Home);
        QTest::keyClick(next->view(), Qt::Key_Return);
        EXPECT_EQ(next->currentText(), QStringLiteral("<None>"));
        // Gamma has no Next: it shows "<None>".
        EXPECT_EQ(l->Panel(QStringLiteral("Gamma"))->Next->currentText(), QStringLiteral("<None>"));
        Click(l->OkBtn);
    });
    Click(f.LinkBtn);
    EXPECT_TRUE(f.Document()->GetNode(u"Alpha")->NextNode.isEmpty());
    EXPECT_EQ(f.Document()->GetNode(u"Beta")->NextNode, "Gamma");
}
