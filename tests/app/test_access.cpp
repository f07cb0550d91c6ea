// The keyboard and assistive technology in the main window: the desktop's keys, mnemonics, Tab and Enter on the
// buttons and the page's links, names for every control, the links as accessible objects, and a dark desktop.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "core/document.h"
#include "looks.h"
#include "mainform_fixture.h"
#include "render/config.h"
#include "testutil.h"
#include "viewer/accessnames.h"
#include "viewer/display.h"

using namespace apptest;

namespace {

class AccessTest : public MainFormTest {
protected:
    TestForm& StartHelp()
    {
        TestForm& f = Start();
        QApplication::setActiveWindow(&f);
        f.Page()->setFocus();
        return f;
    }
};

double Luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The page's background (its most common colour) and the contrast of the strongest ink on it.
std::pair<QRgb, double> PageContrast(const QImage& shot)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++counts[shot.pixel(x, y) & 0xFFFFFF];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    const double lb = Luminance(background);
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() < 50) // a few pixels of a picture or of anti-aliasing are no text
            continue;
        const double li = Luminance(it.key());
        best = qMax(best, (qMax(li, lb) + 0.05) / (qMin(li, lb) + 0.05));
    }
    return {background, best};
}

} // namespace

TEST_F(AccessTest, DesktopKeysWorkBesideTheLetters)
{
    TestForm& f = StartHelp();
    TDisplay* page = f.Page();

    // F1 brings the help back over another Guide; Ctrl+W leaves the full window open.
    f.Load(testutil::data(QStringLiteral("viewer/reading.gde")), QString());
    ASSERT_NE(f.Document()->Title, QStringLiteral("Tarnbrook Help"));
    QTest::keyClick(page, Qt::Key_F1);
    EXPECT_EQ(f.Document()->Title, QStringLiteral("Tarnbrook Help"));
    f.KeyboardHelpItem->trigger();
    EXPECT_EQ(f.Node()->NodeName, QStringLiteral("KEYS"));
    QTest::keyClick(page, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(f.isVisible());

    // Ctrl+End and Ctrl+Home on the long keyboard page.
    QScrollBar* bar = page->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QTest::keyClick(page, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(page, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), 0);

    // Enter on a button that Tab reached presses it.
    EXPECT_EQ(f.BackBtn->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(f.LoadBtn->focusPolicy(), Qt::TabFocus);
    ASSERT_TRUE(f.BackBtn->isEnabled());
    f.BackBtn->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.BackBtn, Qt::Key_Return);
    QTRY_COMPARE(f.Node()->NodeName, QStringLiteral("MAIN"));
}

TEST_F(AccessTest, EveryMenuAndItemHasItsOwnLetter)
{
    TestForm& f = StartHelp();
    QSet<QChar> bar;
    for (QAction* m : f.menuBar()->actions()) {
        const QString title = m->text();
        ASSERT_TRUE(title.contains(u'&')) << title.toStdString();
        EXPECT_FALSE(bar.contains(title[title.indexOf(u'&') + 1].toLower())) << title.toStdString();
        bar.insert(title[title.indexOf(u'&') + 1].toLower());
        QList<QMenu*> menus{m->menu()};
        while (!menus.isEmpty()) {
            QMenu* menu = menus.takeFirst();
            emit menu->aboutToShow();
            QSet<QChar> letters;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                if (a->menu())
                    menus << a->menu();
                const QString text = a->text();
                const qsizetype at = text.indexOf(u'&');
                ASSERT_GE(at, 0) << text.toStdString();
                EXPECT_FALSE(letters.contains(text[at + 1].toLower())) << text.toStdString();
                letters.insert(text[at + 1].toLower());
            }
        }
    }
    // The captions a person reads stay as they were.
    EXPECT_EQ(f.ExitItem->text(), QStringLiteral("E&xit"));
    EXPECT_EQ(f.ExitItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

TEST_F(AccessTest, TabGoesToALinkOfThePageAndEnterFollowsIt)
{
    TestForm& f = StartHelp();
    TDisplay* page = f.Page();
    ASSERT_EQ(f.Node()->NodeName, QStringLiteral("MAIN"));
    // The mouse rests over another link: Enter follows the one Tab went to all the same.
    QTest::mouseMove(page->viewport(), TextRect(page, QStringLiteral("Index")).center());
    QString focused;
    for (int i = 0; i < 40 && focused.trimmed() != u"Contents"; ++i) {
        QTest::keyClick(page, Qt::Key_Tab);
        focused = page->textCursor().selectedText();
    }
    ASSERT_EQ(focused.trimmed(), QStringLiteral("Contents"));
    EXPECT_GE(page->FocusedLinkStart(), 0);
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_EQ(f.Node()->NodeName, QStringLiteral("CONTENTS"));
}

TEST_F(AccessTest, EveryControlHasANameAndThePageItsLinks)
{
    TestForm& f = StartHelp();
    f.FindItemClick();
    NameControls(&f);
    for (QWidget* w : f.findChildren<QWidget*>()) {
        if (!w->isVisible() || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.PrevBtn)->text(QAccessible::Name), "Previous Page");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.ContextMenuBtn)->text(QAccessible::Name),
              "Register file extensions for this program");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.FindEdit)->text(QAccessible::Name), "Find");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.Page())->text(QAccessible::Name), "Page MAIN");

    // The links: named by their text, followed by their action.
    QAccessibleInterface* links = QAccessible::queryAccessibleInterface(f.Page()->viewport());
    ASSERT_NE(links, nullptr);
    QAccessibleInterface* contents = nullptr;
    for (int i = 0; i < links->childCount(); ++i)
        if (QAccessibleInterface* c = links->child(i); c && c->text(QAccessible::Name) == u"Contents")
            contents = c;
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->role(), QAccessible::Link);
    EXPECT_EQ(contents->text(QAccessible::Description), "Link to CONTENTS");
    ASSERT_NE(contents->actionInterface(), nullptr);
    contents->actionInterface()->doAction(QStringLiteral("follow"));
    EXPECT_EQ(f.Node()->NodeName, QStringLiteral("CONTENTS"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.Page())->text(QAccessible::Name), "Page CONTENTS");

    // The find count is told through the find box.
    f.FindEdit->setText(QStringLiteral("Guide"));
    EXPECT_TRUE(f.FindEdit->accessibleDescription().contains(QRegularExpression(R"(^\d+ (of \d+|hits?)$)")))
        << f.FindEdit->accessibleDescription().toStdString();
}

// Rows as the desktop's own dialogs lay them out (Qt's print dialog among them): a radio button that governs a box,
// a label before a box, and "..." beside a file name.
TEST(AccessNames, BoxesAreNamedByTheButtonOrLabelBeforeThemAndDotsReadAsBrowse)
{
    App();
    QWidget window;
    auto* grid = new QGridLayout(&window);
    auto* from = new QRadioButton(QStringLiteral("Pages &from"));
    auto* fromBox = new QSpinBox;
    auto* toBox = new QSpinBox;
    auto* pages = new QRadioButton(QStringLiteral("Pages"));
    auto* pagesBox = new QLineEdit;
    auto* file = new QLineEdit;
    auto* browse = new QToolButton;
    browse->setText(QStringLiteral("..."));
    grid->addWidget(from, 0, 0);
    grid->addWidget(fromBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("to")), 0, 2);
    grid->addWidget(toBox, 0, 3);
    grid->addWidget(pages, 1, 0);
    grid->addWidget(pagesBox, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Output file:")), 2, 0);
    grid->addWidget(file, 2, 1);
    grid->addWidget(browse, 2, 2);
    NameControls(&window);
    EXPECT_EQ(fromBox->accessibleName(), "Pages from");
    EXPECT_EQ(toBox->accessibleName(), "to");
    EXPECT_EQ(pagesBox->accessibleName(), "Pages");
    EXPECT_EQ(file->accessibleName(), "Output file");
    EXPECT_EQ(browse->accessibleName(), "Browse");
    // A button with words of its own is read by them.
    EXPECT_EQ(from->accessibleName(), "");
}

TEST_F(AccessTest, ADarkDesktopGivesAReadablePageInFontStylesAndColoursKeepTheirOwn)
{
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::Window, QColor(0x2A, 0x2A, 0x2A));
    dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Link, QColor(0x20, 0x20, 0x80)); // too dark to read there: a light blue instead
    QApplication::setPalette(dark);
    TestForm& f = StartHelp();
    ASSERT_TRUE(f.StyleFont->isChecked());
    QImage shot = f.Page()->viewport()->grab().toImage();
    Keep(shot, QStringLiteral("dark-fontstyles.png"));
    auto [background, contrast] = PageContrast(shot);
    EXPECT_EQ(background, 0x1E1E1Eu);
    EXPECT_GE(contrast, 7.0);
    EXPECT_EQ(f.Page()->PageColor(), QColor(0x1E, 0x1E, 0x1E));
    const QString html = f.Page()->HTML().toUpper();
    EXPECT_TRUE(html.contains(QStringLiteral("#EEEEEE"))) << "the text is not the desktop's";
    EXPECT_FALSE(html.contains(QStringLiteral("#202080"))) << "a link colour that cannot be read";

    f.StyleColors->click();
    shot = f.Page()->viewport()->grab().toImage();
    Keep(shot, QStringLiteral("dark-colours.png"));
    EXPECT_EQ(PageContrast(shot).first, ToQColor(CFG.BackgroundColor).rgb() & 0xFFFFFF);
    QApplication::setPalette(light);

    // A light desktop keeps the black-on-white page.
    f.StyleFont->click();
    EXPECT_EQ(f.Page()->PageColor(), QColor(Qt::white));
}

TEST_F(AccessTest, CtrlWClosesThePlainViewer)
{
    SetArguments({testutil::data(QStringLiteral("viewer/reading.gde"))});
    TestForm& f = StartHelp();
    ASSERT_TRUE(f.ActionPanel->isHidden());
    QTest::keyClick(f.Page(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(f.isVisible());
}
