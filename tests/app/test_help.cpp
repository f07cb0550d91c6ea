// The built-in help says what the program does.
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

#include "mainform_fixture.h"

using namespace apptest;

TEST_F(MainFormTest, TheHelpShowsWhatItSays)
{
    TestForm& f = Start();
    QTextDocument* doc = f.Page()->document();
    // The words the first page shows as its example of a link are a link.
    const QTextCursor sample = doc->find(QStringLiteral("like these"));
    ASSERT_FALSE(sample.isNull());
    QTextCursor at(doc);
    at.setPosition(sample.selectionStart() + 1);
    EXPECT_TRUE(at.charFormat().isAnchor());

    // Index stays greyed in the help, and the help says so where it explains greyed buttons.
    EXPECT_FALSE(f.IndexBtn->isEnabled());
    f.Show(QStringLiteral("STARTING"), true);
    EXPECT_FALSE(f.Page()->document()->find(QStringLiteral("In this help")).isNull());
}
