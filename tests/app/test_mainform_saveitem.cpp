// File > Save follows the "Save Guide" button: hidden while the button is, enabled with it.
#include <QAction>
#include <QToolButton>

#include "mainform_fixture.h"

using namespace apptest;

TEST_F(MainFormTest, FileSaveIsThereOnlyWhileTheSaveButtonIs)
{
    TestForm& f = Start();
    ASSERT_TRUE(f.SaveBtn->isHidden());
    EXPECT_FALSE(f.FileSaveItem->isVisible()); // nothing to save: the item that would do nothing is not offered
    EXPECT_TRUE(f.FileOpenItem->isVisible());

    f.SaveBtn->setVisible(true); // a change was made
    EXPECT_TRUE(f.FileSaveItem->isVisible());
    EXPECT_TRUE(f.FileSaveItem->isEnabled());
    f.SaveBtn->setEnabled(false);
    EXPECT_FALSE(f.FileSaveItem->isEnabled());
    f.SaveBtn->setEnabled(true);
    EXPECT_TRUE(f.FileSaveItem->isEnabled());
    f.SaveBtn->setVisible(false);
    EXPECT_FALSE(f.FileSaveItem->isVisible());

    // The same rule holds while the window itself is hidden.
    f.hide();
    f.SaveBtn->setVisible(true);
    EXPECT_TRUE(f.FileSaveItem->isVisible());
}
