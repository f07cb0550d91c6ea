// The man page tarnbrook-cli(1) describes every command that "tarnbrook-cli --help" lists, and no other.
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include "testutil.h"

TEST(ManPage, NamesTheCommandsOfHelp)
{
    const testutil::RunResult help = testutil::runCli({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    // "Commands:" and then one line per command, indented by two blanks, until the next heading.
    QSet<QString> listed;
    bool inCommands = false;
    for (const QString& line : QString::fromUtf8(help.out).split(u'\n')) {
        if (line == u"Commands:")
            inCommands = true;
        else if (inCommands && line.startsWith(QStringLiteral("  ")) && !line.startsWith(QStringLiteral("   ")))
            listed << line.trimmed().section(u' ', 0, 0);
        else if (inCommands && !line.isEmpty())
            break;
    }
    ASSERT_FALSE(listed.isEmpty()) << help.out.constData();

    // In the page, each command is a tagged paragraph of the COMMANDS section: ".TP" and then ".BI "NAME ..."".
    const QString page = QString::fromUtf8(testutil::readFile(TB_SOURCE_DIR "/packaging/man/tarnbrook-cli.1"));
    const QString commands = page.section(QStringLiteral(".SH COMMANDS"), 1).section(QStringLiteral("\n.SH "), 0, 0);
    QSet<QString> described;
    static const QRegularExpression tagged(QStringLiteral("^\\.TP\\n\\.BI? \"?([a-z][a-z0-9-]*)"),
                                           QRegularExpression::MultilineOption);
    for (auto it = tagged.globalMatch(commands); it.hasNext();)
        described << it.next().captured(1);

    QStringList missing = QSet<QString>(listed).subtract(described).values();
    QStringList extra = QSet<QString>(described).subtract(listed).values();
    missing.sort();
    extra.sort();
    EXPECT_TRUE(missing.isEmpty()) << "tarnbrook-cli(1) lacks: " << missing.join(", ").toStdString();
    EXPECT_TRUE(extra.isEmpty()) << "tarnbrook-cli(1) describes commands --help does not list: "
                                 << extra.join(", ").toStdString();
}
