// The link generator, the reading-order window, the order list boxes and the main window's commands that open them.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "core/document.h"
#include "core/writer.h"
#include "looks.h"
#include "mainform_fixture.h"
#include "nodelinks.h"
#include "testutil.h"
#include "viewer/linkform.h"
#include "viewer/orderform.h"
#include "viewer/orderlistbox.h"
#include "viewer/viewform.h"

using namespace apptest;

using testutil::Links;

namespace {

// A document from "NAME>NEXT<PREV" words (NEXT and PREV optional); the first one is the first node.
std::unique_ptr<TDocument> Doc(const QStringList& spec)
{
    QByteArray text;
    for (const QString& s : spec) {
        const QStringList parts = s.split(QRegularExpression("(?=[<>])"));
        text += "@NODE " + parts[0].toLatin1() + "\r\n";
        for (const QString& p : parts.mid(1))
            text += (p[0] == '>' ? "@NEXT " : "@PREV ") + p.mid(1).toLatin1() + "\r\n";
        text += "Text of " + parts[0].toLatin1() + "\r\n";
    }
    return TDocument::FromBytes(text, "t.gde");
}

// Runs work on the window once it is the active modal window (inside Execute), then leaves it alone.
void WhenModal(const std::function<void(QWidget*)>& work)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, work] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            work(w);
        }
    });
    timer->start();
}

class OrderForms : public MainFormTest {};

// Saves the picture when TB_SCREENSHOT_DIR names a folder (for looking at the window by eye); gives the number of
// dark pixels in area, so that a window drawing nothing there cannot pass.
int DarkPixels(const QImage& image, const QRect& area, const QString& name)
{
    Keep(image, name);
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(image.pixel(x, y)) < 96;
    return n;
}

TEST_F(OrderForms, ReadingOrderListsChainsAndLinksThemOnOK)
{
    TOrderForm form;
    auto doc = Doc({"A>B", "D", "B>C", "C"});
    form.Fill(doc.get());
    EXPECT_EQ(form.ListBox->GetItems(), (QStringList{"A", "B", "C", "D"}));
    EXPECT_FALSE(form.SetTOC->isChecked());
    EXPECT_EQ(form.TOC->count(), 4);
    form.Apply();
    EXPECT_EQ(Links(*doc), (QStringList{"A B -", "D - C", "B C A", "C D B"}));

    auto cycle = Doc({"A>B", "B>A", "X"});
    form.Fill(cycle.get());
    EXPECT_EQ(form.ListBox->GetItems(), (QStringList{"A", "B", "X"}));
}

TEST_F(OrderForms, ContentsNodeIsProposedAndSetEverywhere)
{
    TOrderForm form;
    auto doc = Doc({"A>B", "B", "contents"});
    form.Fill(doc.get());
    EXPECT_TRUE(form.SetTOC->isChecked());
    EXPECT_EQ(form.TOC->currentText(), "contents");
    form.Apply();
    for (TNode* n : doc->Nodes)
        EXPECT_EQ(n->TOCNode, "contents");

    // Unticked, the contents links stay.
    auto other = Doc({"A", "TOC"});
    form.Fill(other.get());
    form.SetTOC->setChecked(false);
    form.Apply();
    EXPECT_EQ(other->GetNode(u"A")->TOCNode, "");
}

TEST_F(OrderForms, UpAndDownMoveTheSelectionAsOneBlock)
{
    TOrderForm form;
    form.resize(635, 337);
    auto doc = Doc({"N0>N1", "N1>N2", "N2>N3", "N3>N4", "N4>N5", "N5"});
    form.Fill(doc.get());
    TOrderListBox* lb = form.ListBox;
    EXPECT_FALSE(lb->UpBtn->isEnabled()); // nothing selected
    EXPECT_FALSE(lb->DownBtn->isEnabled());
    EXPECT_TRUE(lb->DelBtn->isHidden());
    EXPECT_TRUE(lb->NewBtn->isHidden());

    lb->SetSelected(2, true);
    lb->SetSelected(5, true);
    EXPECT_TRUE(lb->UpBtn->isEnabled());
    EXPECT_FALSE(lb->DownBtn->isEnabled()); // the last item is selected
    lb->UpBtn->click();
    EXPECT_EQ(lb->GetItems(), (QStringList{"N0", "N2", "N5", "N1", "N3", "N4"}));
    EXPECT_TRUE(lb->GetSelected(1) && lb->GetSelected(2));
    EXPECT_EQ(lb->SelCount(), 2);
    EXPECT_TRUE(lb->DownBtn->isEnabled());

    lb->ClearSelection();
    lb->SetSelected(0, true);
    EXPECT_FALSE(lb->UpBtn->isEnabled());
    lb->DownBtn->click();
    EXPECT_EQ(lb->GetItems(), (QStringList{"N2", "N0", "N5", "N1", "N3", "N4"}));

    // Dropping the selection before an item moves it as the buttons do.
    lb->ClearSelection();
    lb->SetSelected(0, true);
    lb->SetSelected(3, true);
    lb->MoveItemsBefore(6);
    EXPECT_EQ(lb->GetItems(), (QStringList{"N0", "N5", "N3", "N4", "N2", "N1"}));
    // The items kept their nodes.
    EXPECT_EQ(static_cast<TNode*>(lb->GetObject(5)), doc->GetNode(u"N1"));

    form.Apply();
    EXPECT_EQ(doc->GetNode(u"N0")->NextNode, "N5");
    EXPECT_EQ(doc->GetNode(u"N1")->PrevNode, "N2");
    EXPECT_EQ(doc->GetNode(u"N1")->NextNode, "");
}

namespace {

// Drags with the left button from one point of the list's viewport to another: a press, moves on the way, a release.
void DragInList(QListWidget* list, QPoint from, QPoint to)
{
    QWidget* vp = list->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, from);
    // First a little way, into the next row but short of a drag, as a hand does.
    QTest::mouseMove(vp, from + QPoint(0, to.y() > from.y() ? 9 : -9));
    for (int k = 1; k <= 6; ++k)
        QTest::mouseMove(vp, from + (to - from) * k / 6);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, to);
}

QPoint RowCentre(QListWidget* list, int row)
{
    return list->visualItemRect(list->item(row)).center();
}

} // namespace

TEST_F(OrderForms, DraggingARowMovesItAndKeepsEveryNode)
{
    // The window as the user sees it; rows are dragged with the mouse and the result taken with OK.
    TOrderForm form;
    auto doc = Doc({"A>B", "B>C", "C>D", "D>E", "E"});
    WhenModal([](QWidget* w) {
        auto* f = qobject_cast<TOrderForm*>(w);
        ASSERT_TRUE(f);
        QListWidget* list = f->ListBox->ListBox;
        ASSERT_EQ(list->count(), 5);
        // A onto the lower half of C: after C.
        DragInList(list, RowCentre(list, 0), RowCentre(list, 2) + QPoint(0, 2));
        EXPECT_EQ(f->ListBox->GetItems(), (QStringList{"B", "C", "A", "D", "E"}));
        // D into the empty space below the last row: to the end.
        const QRect last = list->visualItemRect(list->item(4));
        ASSERT_LT(last.bottom() + 20, list->viewport()->height());
        DragInList(list, RowCentre(list, 3), QPoint(last.center().x(), last.bottom() + 20));
        EXPECT_EQ(f->ListBox->GetItems(), (QStringList{"B", "C", "A", "E", "D"}));
        // E onto the upper half of B: first.
        DragInList(list, RowCentre(list, 3), RowCentre(list, 0) - QPoint(0, 2));
        EXPECT_EQ(f->ListBox->GetItems(), (QStringList{"E", "B", "C", "A", "D"}));
        EXPECT_EQ(f->ListBox->SelCount(), 1); // the moved row stays selected
        EXPECT_TRUE(f->ListBox->GetSelected(0));
        // Two rows selected with Ctrl, dragged together by one of them to the end.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(list, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, RowCentre(list, 3));
        EXPECT_EQ(f->ListBox->SelCount(), 2);
        DragInList(list, RowCentre(list, 3), QPoint(last.center().x(), last.bottom() + 20));
        EXPECT_EQ(f->ListBox->GetItems(), (QStringList{"E", "C", "D", "B", "A"}));
        // A click without a drag selects that row alone.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(list, 3));
        EXPECT_EQ(f->ListBox->SelCount(), 1);
        for (int i = 0; i < 5; ++i)
            EXPECT_NE(f->ListBox->GetObject(i), nullptr);
        QTest::mouseClick(f->OkBtn, Qt::LeftButton);
    });
    ASSERT_TRUE(form.Execute(doc.get()));
    EXPECT_EQ(doc->NodeCount(), 5);
    const QStringList order{"E", "C", "D", "B", "A"};
    for (int i = 0; i < order.size(); ++i) {
        const TNode* n = doc->GetNode(order[i]);
        EXPECT_EQ(n->NextNode, i + 1 < order.size() ? order[i + 1] : QString()) << order[i].toStdString();
        EXPECT_EQ(n->PrevNode, i > 0 ? order[i - 1] : QString()) << order[i].toStdString();
    }
}

TEST_F(OrderForms, CancelAfterMovesChangesNothing)
{
    TOrderForm form;
    auto doc = Doc({"A>B", "B>C", "C"});
    const QStringList before = Links(*doc);
    WhenModal([](QWidget* w) {
        auto* f = qobject_cast<TOrderForm*>(w);
        ASSERT_TRUE(f);
        f->ListBox->SetSelected(2, true);
        f->ListBox->MoveItemsUp();
        f->CancelBtn->click();
    });
    EXPECT_FALSE(form.Execute(doc.get()));
    EXPECT_EQ(Links(*doc), before);

    // One node: nothing opens.
    auto one = Doc({"A"});
    EXPECT_FALSE(form.Execute(one.get()));
}

TEST_F(OrderForms, DoubleClickShowsACopyOfTheNode)
{
    TOrderForm form;
    auto doc = Doc({"A>B", "B"});
    form.Fill(doc.get());
    QStringList shown;
    form.ViewNode = [&](TNode* n) {
        shown = n->CMDs + n->Text;
        n->Text << "typed in the viewer";
        n->NextNode = "A";
    };
    form.ListBoxDblClick(1);
    EXPECT_EQ(shown, (QStringList{"@NODE B", "Text of B"}));
    EXPECT_EQ(doc->GetNode(u"B")->Text, (QStringList{"Text of B"}));
    EXPECT_EQ(doc->GetNode(u"B")->NextNode, "");
}

TEST_F(OrderForms, CheckListKeepsChecksWhenMoved)
{
    TOrderCheckListBox lb;
    lb.SetName("Box");
    EXPECT_EQ(lb.ListBox->objectName(), "Box_ListBox");
    lb.SetMultiSelect(true);
    int dummy[3];
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lb.AddObject(QString("I%1").arg(i), &dummy[i]), i);
    lb.SetChecked(2, true);
    lb.SetChecked(9, true); // out of range: ignored
    lb.SetSelected(2, true);
    lb.MoveItemsUp();
    EXPECT_EQ(lb.GetItems(), (QStringList{"I0", "I2", "I1"}));
    EXPECT_TRUE(lb.GetChecked(1));
    EXPECT_FALSE(lb.GetChecked(2));
    const QList<TOrderItem> taken = GetArray(&lb, true);
    ASSERT_EQ(taken.size(), 1);
    EXPECT_EQ(taken[0].Index, 1);
    EXPECT_EQ(taken[0].Object, &dummy[2]);
    EXPECT_TRUE(taken[0].Checked);
    EXPECT_EQ(lb.GetItems(), (QStringList{"I0", "I1"}));
    EXPECT_EQ(lb.SelCount(), 0);
}

TEST_F(OrderForms, LinkGeneratorRowsAndLists)
{
    TLinkForm form;
    auto doc = Doc({"A>b", "D", "B>C", "C>a<C"});
    form.Fill(doc.get());
    QStringList rows;
    for (TMyPanel* p : form.Panels())
        rows << p->Label->text();
    EXPECT_EQ(rows, (QStringList{"A", "B", "C", "D"}));
    // Other letter case is shown selected; the self link selects nothing ("<None>").
    EXPECT_EQ(form.Panel("A")->Next->currentText(), "B");
    EXPECT_EQ(form.Panel("C")->Prev->currentText(), "<None>");
    EXPECT_EQ(form.Panel("C")->Prev->Selected(), nullptr);
    // A list holds "<None>" and every node but its own, by name.
    TLinkCombo* list = form.Panel("B")->Prev;
    list->Fill();
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    EXPECT_EQ(entries, (QStringList{"<None>", "A", "C", "D"}));
    EXPECT_EQ(list->currentIndex(), 0);
    list->SetSelected(doc->GetNode(u"C"));
    EXPECT_EQ(list->currentText(), "C");
    list->SetSelected(doc->GetNode(u"B")); // its own node: nothing
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(list->Selected(), nullptr);

    form.Apply(); // OK without a change: the node's own spelling, no self link
    EXPECT_EQ(Links(*doc), (QStringList{"A B -", "D - -", "B C -", "C A -"}));
}

TEST_F(OrderForms, AutoLinkFillsOnlyEmptyListsAndCancelKeepsEverything)
{
    TLinkForm form;
    auto doc = Doc({"A>B", "B", "C>D", "D<A"});
    const QStringList before = Links(*doc);
    WhenModal([](QWidget* w) {
        auto* f = qobject_cast<TLinkForm*>(w);
        ASSERT_TRUE(f);
        f->AutoLink->click();
        EXPECT_EQ(f->Panel("B")->Prev->Selected(), f->Panel("A")->Node);
        EXPECT_EQ(f->Panel("D")->Prev->Selected(), f->Panel("A")->Node); // taken already: stays
        EXPECT_EQ(f->Panel("A")->Next->Selected(), f->Panel("B")->Node);
        f->CancelBtn->click();
    });
    EXPECT_FALSE(form.Execute(doc.get()));
    EXPECT_EQ(Links(*doc), before);
    EXPECT_TRUE(form.AutoLink->isChecked()); // keeps its state for the next run

    // Unchecking does nothing; checking again fills, and OK stores it.
    WhenModal([](QWidget* w) {
        auto* f = qobject_cast<TLinkForm*>(w);
        f->AutoLink->click();
        EXPECT_EQ(f->Panel("B")->Prev->Selected(), nullptr);
        f->AutoLink->click();
        f->OkBtn->click();
    });
    EXPECT_TRUE(form.Execute(doc.get()));
    EXPECT_EQ(Links(*doc), (QStringList{"A B -", "B - A", "C D -", "D - A"}));
}

TEST_F(OrderForms, LinkGeneratorLaysRowsOut)
{
    TLinkForm form;
    auto doc = Doc({"A", "A much longer name", "C"});
    form.resize(600, 300);
    form.show();
    form.Fill(doc.get());
    const int sbw = form.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int client = form.ScrollBox->viewport()->width() + sbw;
    int W = 0;
    for (TMyPanel* p : form.Panels())
        W = qMax(W, p->Label->fontMetrics().horizontalAdvance(p->Label->text()));
    const int BW = (client - sbw - 8 - W - 32) / 2;
    int y = 0;
    for (TMyPanel* p : form.Panels()) {
        EXPECT_EQ(p->geometry(), QRect(0, y, client - sbw, p->height()));
        EXPECT_EQ(p->Label->x(), 8);
        EXPECT_EQ(p->Next->geometry().left(), 8 + W + 16);
        EXPECT_EQ(p->Next->width(), BW);
        EXPECT_EQ(p->Prev->geometry().left(), 8 + W + 16 + BW + 8);
        EXPECT_EQ(p->Prev->width(), BW);
        y += p->height();
    }
    form.resize(800, 300);
    EXPECT_GT(form.Panels().first()->Next->width(), BW);
}

TEST_F(OrderForms, WindowsDrawTheirRows)
{
    auto doc = Doc({"Contents>Intro", "Intro>Setup", "Setup>Usage", "Usage>Keys", "Keys", "Appendix", "Credits"});
    TOrderForm order;
    order.Fill(doc.get());
    order.ListBox->SetSelected(1, true);
    order.show();
    const QImage o = order.grab().toImage();
    EXPECT_GT(DarkPixels(o, order.ListBox->ListBox->geometry().adjusted(0, 0, 0, -200), "orderform.png"), 50);

    TLinkForm link;
    link.show();
    link.Fill(doc.get());
    const QImage l = link.grab().toImage();
    EXPECT_GT(DarkPixels(l, link.ScrollBox->geometry().adjusted(0, 0, 0, -300), "linkform.png"), 50);
}

// From the main window: the buttons' rules, the display following the new links, and a save writing exactly them.
TEST_F(OrderForms, MainWindowCommandsRelinkAndMarkTheGuideChanged)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("g.gde");
    ASSERT_TRUE(testutil::writeFile(file, "@NODE A\r\n@NEXT C\r\nA\r\n@NODE B\r\nB\r\n@NODE C\r\n@PREV A\r\nC\r\n"));
    TestForm& f = Start();
    f.SetEditingCommands(true);
    f.Load(file, QString());
    EXPECT_TRUE(f.OrderBtn->isEnabled());
    EXPECT_TRUE(f.LinkBtn->isEnabled());
    EXPECT_FALSE(f.SaveBtn->isVisible());

    // Reading order A, C, B; move B up to second place.
    WhenModal([](QWidget* w) {
        auto* o = qobject_cast<TOrderForm*>(w);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->ListBox->GetItems(), (QStringList{"A", "C", "B"}));
        o->ListBox->SetSelected(2, true);
        o->ListBox->UpBtn->click();
        o->OkBtn->click();
    });
    f.OrderBtn->click();
    EXPECT_TRUE(f.SaveBtn->isVisible());
    EXPECT_TRUE(f.SaveBtn->isEnabled());
    EXPECT_TRUE(f.NextBtn->isEnabled());
    f.NextBtn->click();
    EXPECT_EQ(f.Node()->NodeName, "B");

    const QString text = QString::fromLatin1(*GuideText(*f.Document(), {}));
    EXPECT_EQ(text.count("@NEXT"), 2);
    EXPECT_EQ(text.count("@PREV"), 2);
    EXPECT_TRUE(text.contains("@NODE A\r\n@NEXT B\r\nA\r\n"));
    EXPECT_TRUE(text.contains("@NODE C\r\n@PREV B\r\nC\r\n"));
    // What the node editor shows of a node: its commands, now with the new links.
    EXPECT_EQ(f.Document()->GetNode(u"C")->CMDs, (QStringList{"@NODE C", "@PREV B"}));

    // The link generator from its button: clear A's Next on OK.
    WhenModal([](QWidget* w) {
        auto* l = qobject_cast<TLinkForm*>(w);
        ASSERT_TRUE(l);
        l->Panel("A")->Next->SetSelected(nullptr);
        l->OkBtn->click();
    });
    f.Show(f.Document()->GetNode(u"A"), false);
    f.LinkBtn->click();
    EXPECT_FALSE(f.NextBtn->isEnabled());
    EXPECT_EQ(f.Document()->GetNode(u"A")->CMDs, (QStringList{"@NODE A"}));

    // The node editor opened afterwards shows the new links.
    TViewForm editor;
    QString next, prev;
    WhenModal([&](QWidget* w) {
        auto* v = qobject_cast<TViewForm*>(w);
        ASSERT_TRUE(v);
        next = v->NextNode->currentText();
        prev = v->PrevNode->currentText();
        v->CancelBtn->click();
    });
    editor.Execute(f.Document()->GetNode(u"B"), {});
    EXPECT_EQ(next, "C");
    EXPECT_EQ(prev, "A");

    // A double-click in the reading order opens the node editor for viewing: its OK changes nothing.
    TNode* c = f.Document()->GetNode(u"C");
    const QStringList before = c->CMDs + c->Text;
    QString shownName;
    WhenModal([&](QWidget* w) {
        auto* v = qobject_cast<TViewForm*>(w);
        ASSERT_TRUE(v);
        shownName = v->NodeName->text();
        v->Memo->appendPlainText("more text");
        v->OkBtn->click();
    });
    f.OrderForm->Fill(f.Document());
    f.OrderForm->ListBoxDblClick(2);
    EXPECT_EQ(shownName, "C");
    EXPECT_EQ(c->CMDs + c->Text, before);
}

} // namespace
