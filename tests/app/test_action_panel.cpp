// The main window's action panel with every button it can show (advanced mode, a Guide open and changed): at
// the normal size and at the smallest and largest zoom, every caption shows in full and no control lies outside
// the panel or the window.
#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QToolButton>

#include "looks.h"
#include "mainform_fixture.h"
#include "testutil.h"

using namespace apptest;

namespace {

const QByteArray kGuide = "@TITLE Panel\r\n@NODE Main\r\nSome text.\r\n";

} // namespace

TEST_F(MainFormTest, ActionPanelShowsEveryCaptionInFullAtEveryZoom)
{
    TMainForm::OverrideAdvancedMode(true);
    const std::shared_ptr<void> reset(nullptr, [](void*) { TMainForm::OverrideAdvancedMode(std::nullopt); });
    TestForm& f = Start();
    QTemporaryDir dir;
    const QString file = dir.filePath("panel.gde");
    ASSERT_TRUE(testutil::writeFile(file, kGuide));
    f.NextFile = file;
    f.LoadBtn->click();
    ASSERT_TRUE(f.Errors.isEmpty());
    f.SetModified(); // the Save button shows too

    for (const QToolButton* b :
         {f.LoadBtn, f.SaveBtn, f.NewBtn, f.GuideEditBtn, f.AddBtn, f.NodeEditBtn, f.DeleteNodeBtn, f.LinkBtn,
          f.OrderBtn, f.ImportImageBtn, f.ViewBLOBsBtn, f.SetupBtn, f.ContextMenuBtn})
        EXPECT_FALSE(b->isHidden()) << b->objectName().toStdString();

    for (int points : {10, 6, 28}) {
        SCOPED_TRACE(points);
        f.SetZoomPoints(points);
        QApplication::processEvents();
        Keep(f.grab().toImage(), QString("action-panel-%1.png").arg(points));
        const QRect panel = f.ActionPanel->rect();
        // The panel itself lies inside the window.
        const QRect inWindow(f.ActionPanel->mapTo(&f, QPoint(0, 0)), f.ActionPanel->size());
        EXPECT_TRUE(f.rect().contains(inWindow));
        int shown = 0;
        for (QAbstractButton* b : f.ActionPanel->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(&f))
                continue;
            ++shown;
            SCOPED_TRACE(b->text().isEmpty() ? b->objectName().toStdString() : b->text().toStdString());
            // A narrower button than it asks for cuts its caption.
            EXPECT_GE(b->width(), b->sizeHint().width());
            EXPECT_GE(b->height(), b->sizeHint().height());
            const QRect at(b->mapTo(f.ActionPanel, QPoint(0, 0)), b->size());
            EXPECT_TRUE(panel.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
        }
        EXPECT_EQ(shown, 15); // thirteen buttons and the two styles
    }
}

// The navigation panel below the page: its buttons show their captions where there is room and only their icons
// where there is not (the smallest zoom), never lying over each other or outside the panel.
TEST_F(MainFormTest, NavigationPanelButtonsNeverOverlap)
{
    TestForm& f = Start();
    for (int points : {10, 6, 28}) {
        SCOPED_TRACE(points);
        f.SetZoomPoints(points);
        QApplication::processEvents();
        Keep(f.grab().toImage(), QString("nav-panel-%1.png").arg(points));
        const QRect panel = f.NavPanel->rect();
        QList<QRect> taken;
        const auto buttons = f.NavPanel->findChildren<QAbstractButton*>();
        for (QAbstractButton* b : buttons) {
            SCOPED_TRACE(b->objectName().toStdString());
            EXPECT_GE(b->width(), b->sizeHint().width());
            const QRect at(b->mapTo(f.NavPanel, QPoint(0, 0)), b->size());
            EXPECT_TRUE(panel.contains(at));
            for (const QRect& other : taken)
                EXPECT_FALSE(at.intersects(other));
            taken << at;
            if (auto* p = qobject_cast<QPushButton*>(b)) {
                EXPECT_FALSE(p->toolTip().isEmpty());
            }
        }
        const bool captions = !f.BackBtn->text().isEmpty();
        EXPECT_EQ(captions, points != 6);
        if (captions) {
            EXPECT_EQ(f.ContentBtn->text(), "Contents");
        }
    }
}
