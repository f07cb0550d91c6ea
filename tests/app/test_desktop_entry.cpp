// File names as the file manager hands them over through the desktop entry's Exec line.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/document.h"
#include "mainform_fixture.h"
#include "testutil.h"

using namespace apptest;

namespace {

// The program's arguments for File as a launcher builds them from the Exec line: the line split at blanks
// (outside double quotes) and "%f" replaced by the file's path as one argument.
QStringList ExecArguments(const QString& File)
{
    const QString entry =
        QString::fromUtf8(testutil::readFile(TB_SOURCE_DIR "/packaging/com.wrenmoor.Tarnbrook.desktop"));
    const QRegularExpressionMatch exec =
        QRegularExpression(QStringLiteral("^Exec=(.*)$"), QRegularExpression::MultilineOption).match(entry);
    EXPECT_TRUE(exec.hasMatch());
    QStringList args;
    QString word;
    bool quoted = false;
    for (const QChar c : exec.captured(1) + u' ') {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u' ' && !quoted) {
            if (!word.isEmpty())
                args << (word == u"%f" ? File : word);
            word.clear();
        } else
            word += c;
    }
    return args;
}

} // namespace

TEST_F(MainFormTest, GuidesFromTheFileManagerOpenWhateverTheirNames)
{
    QTemporaryDir dir;
    const QByteArray guide = testutil::readFile(testutil::data(QStringLiteral("viewer/noindex.gde")));
    ASSERT_FALSE(guide.isEmpty());
    for (const QString& name : {QStringLiteral("say \"hi\".gde"), QStringLiteral("100% sure %f.gde"),
                                QStringLiteral("Ünïcødé Güide – 日本.gde"), QStringLiteral("IMAGES+ 'single'.gde"),
                                QStringLiteral("a \"quoted name\" with blanks.gde")}) {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(testutil::writeFile(path, guide)) << name.toStdString();
        const QStringList args = ExecArguments(path);
        ASSERT_EQ(args.size(), 2);
        EXPECT_EQ(args[0], "tarnbrook");
        SetArguments(args.mid(1));
        TestForm& f = Start();
        ASSERT_NE(f.Document(), nullptr);
        EXPECT_EQ(f.Document()->FileName, path) << name.toStdString(); // not the built-in help
        EXPECT_TRUE(f.ActionPanel->isHidden()) << name.toStdString();
        form.reset();
    }
}
