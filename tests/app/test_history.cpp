// History both ways: Back and Forward with the scroll position each page had, by buttons, keys and mouse.
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "core/document.h"
#include "mainform_fixture.h"
#include "testutil.h"
#include "viewer/display.h"

using namespace apptest;

namespace {

// Returns the node's name, or a marker text when there is no node, so a failed expectation prints
// something readable instead of dereferencing null.
QString Name(TNode* n)
{
    return n ? n->NodeName : QStringLiteral("<none>");
}

// Three long nodes A -> B -> C, each far taller than the window.
QString LongGuide(const QTemporaryDir& dir)
{
    QString text = QStringLiteral("@title Long\n");
    for (const char* n : {"A", "B", "C"}) {
        text += QStringLiteral("@node %1\n").arg(QLatin1String(n));
        // Each node gets 200 lines, each linking to all three nodes, so every page is tall enough
        // for the scroll values 300, 500 and 700 used below and any line offers a link to any
        // node.
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("Line %1 of %2 @{\"A\" LINK A} @{\"B\" LINK B} @{\"C\" LINK C}\n")
                        .arg(i)
                        .arg(QLatin1String(n));
    }
    // The file is written into the caller's temporary directory, which must outlive the returned
    // path.
    const QString file = dir.filePath(QStringLiteral("long.gde"));
    QFile f(file);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return file;
}

// Pending events are processed first so the layout and scrolling left by the last navigation are
// applied before the value is read.
int Scroll(TMainForm& f)
{
    QApplication::processEvents();
    return f.Page()->verticalScrollBar()->value();
}

// The assert fails if the page is too short to reach v; as with any gtest ASSERT in a helper, it
// ends only this helper, not the calling test.
void SetScroll(TMainForm& f, int v)
{
    QApplication::processEvents();
    f.Page()->verticalScrollBar()->setValue(v);
    ASSERT_EQ(f.Page()->verticalScrollBar()->value(), v);
}

} // namespace

TEST_F(MainFormTest, BackAndForwardBringBackTheScrollPosition)
{
    TestForm& f = Start();
    QTemporaryDir dir;
    f.Load(LongGuide(dir), QString());
    ASSERT_EQ(Name(f.Node()), QStringLiteral("A"));
    ASSERT_NE(f.ForwardBtn, nullptr);
    // Forward starts disabled because nothing has yet been gone back from.
    EXPECT_FALSE(f.ForwardBtn->isEnabled());

    SetScroll(f, 300);
    f.PageAnchorClick(QStringLiteral("#B"));
    EXPECT_EQ(Scroll(f), 0); // a new page starts at its top
    SetScroll(f, 500);
    f.PageAnchorClick(QStringLiteral("#C"));
    SetScroll(f, 700);

    // Back from C restores B at 500 and keeps C with its 700 for Forward, which is why Forward
    // becomes enabled.
    f.BackBtn->click();
    EXPECT_EQ(Name(f.Node()), QStringLiteral("B"));
    EXPECT_EQ(Scroll(f), 500);
    EXPECT_TRUE(f.ForwardBtn->isEnabled());
    f.BackBtn->click();
    EXPECT_EQ(Name(f.Node()), QStringLiteral("A"));
    EXPECT_EQ(Scroll(f), 300);
    // At A the Back history is empty, so Back greys out.
    EXPECT_FALSE(f.BackBtn->isEnabled());

    f.ForwardBtn->click();
    EXPECT_EQ(Name(f.Node()), QStringLiteral("B"));
    EXPECT_EQ(Scroll(f), 500);
    f.ForwardBtn->click();
    EXPECT_EQ(Name(f.Node()), QStringLiteral("C"));
    EXPECT_EQ(Scroll(f), 700);
    EXPECT_FALSE(f.ForwardBtn->isEnabled());

    // Going somewhere new ends Forward.
    f.BackBtn->click();
    // After two Backs from C the forward path holds B and C.
    f.BackBtn->click();
    ASSERT_EQ(f.ForwardPath().size(), 2);
    // Following a link from A drops both forward entries.
    f.PageAnchorClick(QStringLiteral("#C"));
    EXPECT_TRUE(f.ForwardPath().isEmpty());
    EXPECT_FALSE(f.ForwardBtn->isEnabled());

    // A new document forgets both ways.
    f.BackBtn->click();
    ASSERT_TRUE(f.ForwardBtn->isEnabled());
    // Loading the same file again still clears both histories.
    f.Load(LongGuide(dir), QString());
    EXPECT_TRUE(f.Path().isEmpty());
    EXPECT_TRUE(f.ForwardPath().isEmpty());
}

TEST_F(MainFormTest, HistoryKeysAndMouseButtons)
{
    TestForm& f = Start();
    f.Load(testutil::data(QStringLiteral("viewer/noindex.gde")), QString());
    f.PageAnchorClick(QStringLiteral("#B"));
    f.PageAnchorClick(QStringLiteral("#C"));

    // Alt+Left and Backspace both go back and Alt+Right goes forward, all sent to the page.
    QTest::keyClick(f.Page(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("B"));
    QTest::keyClick(f.Page(), Qt::Key_Backspace);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("A"));
    QTest::keyClick(f.Page(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("B"));

    // The mouse's back button is given both as the pressed button and as the held buttons; the
    // event goes to the viewport, where the page receives mouse input.
    QMouseEvent back(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::BackButton, Qt::BackButton,
                     Qt::NoModifier);
    QApplication::sendEvent(f.Page()->viewport(), &back);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("A"));
    QMouseEvent forward(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::ForwardButton, Qt::ForwardButton,
                        Qt::NoModifier);
    QApplication::sendEvent(f.Page()->viewport(), &forward);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("B"));

    // Backspace in a box that edits text stays there.
    auto* edit = new QLineEdit(f.centralWidget());
    // The key goes to the line edit, so the node stays B.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(Name(f.Node()), QStringLiteral("B"));
}
