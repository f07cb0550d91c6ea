// Recent Guides in the File menu, and the open Guide's file name in the window title.
#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include "core/document.h"
#include "services/inifiles.h"
#include "viewer/mainform.h"

namespace {

// Recent Guides are stored in this INI section under the keys File1, File2 and so on.
const char* const RecentSection = "RECENT";
// WriteRecent stores at most this many entries, and RecentGuides reads only File1 to File8.
constexpr int RecentCount = 8;

QString RecentKey(int i)
{
    // Indexes start at zero, but keys start at one: i = 0 gives "File1".
    return QStringLiteral("File%1").arg(i + 1);
}

void WriteRecent(const QStringList& files)
{
    // The whole section is erased first so a shorter list leaves no stale keys behind; going from
    // 8 entries to 7 would otherwise keep File8.
    INI().EraseSection(QLatin1String(RecentSection));
    for (int i = 0; i < files.size() && i < RecentCount; ++i)
        INI().WriteString(QLatin1String(RecentSection), RecentKey(i), files[i]);
}

} // namespace

// Blank values and exact duplicates are skipped, and gaps close up: if File3 is empty, File4
// becomes the third entry.
QStringList TMainForm::RecentGuides() const
{
    QStringList files;
    for (int i = 0; i < RecentCount; ++i) {
        const QString f = INI().ReadString(QLatin1String(RecentSection), RecentKey(i), QString());
        if (!f.trimmed().isEmpty() && !files.contains(f))
            files << f;
    }
    return files;
}

void TMainForm::AddRecentGuide(const QString& N)
{
    if (N.trimmed().isEmpty())
        return;
    // The absolute path is stored so the same Guide reached by a relative path matches its
    // existing entry and moves to the front instead of being added twice.
    const QString file = QFileInfo(N).absoluteFilePath();
    QStringList files = RecentGuides();
    files.removeAll(file);
    files.prepend(file);
    // With 8 entries already present, the oldest one falls off here because of the RecentCount
    // cap.
    WriteRecent(files);
    UpdateRecentItems();
}

void TMainForm::OpenRecentGuide(const QString& N)
{
    // A file that is gone is removed from the stored list and the menu before the error is shown.
    if (!QFileInfo(N).isFile()) {
        QStringList files = RecentGuides();
        files.removeAll(N);
        WriteRecent(files);
        UpdateRecentItems();
        ReportError(QStringLiteral("\"%1\" is not there any more; it has been taken off the recent Guides.").arg(N));
        return;
    }
    LoadChosenFile(N, QFileInfo(N).path());
}

QString TMainForm::GuideTitleSuffix() const
{
    // This check must come before the general empty-name case, which returns an empty suffix.
    if (FDocument && FNewDocument && FDocument->FileName.trimmed().isEmpty())
        return QStringLiteral(" - untitled"); // made with New Guide and not saved yet
    if (!FDocument || FDocument->FileName.trimmed().isEmpty())
        return QString();
    return QStringLiteral(" - ") + QFileInfo(FDocument->FileName).fileName();
}

void TMainForm::BuildRecentCommands()
{
    // Between the file commands and Exit.
    FRecentSeparator = FileMenu->insertSeparator(ExitItem);
    UpdateRecentItems();
}

void TMainForm::UpdateRecentItems()
{
    // Does nothing until BuildRecentCommands has set the separator.
    if (!FRecentSeparator)
        return;
    for (QAction* a : FRecentItems) {
        FileMenu->removeAction(a);
        // deleteLater rather than delete, so an action whose triggered slot is still running is
        // not freed while it runs.
        a->deleteLater();
    }
    FRecentItems.clear();
    const QStringList files = RecentGuides();
    for (int i = 0; i < files.size(); ++i) {
        const QString file = files[i];
        // "&1" to "&8" give digit mnemonics; ampersands in file names are doubled so they show as
        // text rather than as mnemonics.
        auto* a = new QAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(file).fileName().replace(u'&', QStringLiteral("&&"))),
            FileMenu);
        a->setToolTip(file);
        a->setStatusTip(file);
        a->setData(file);
        connect(a, &QAction::triggered, this, [this, file] { OpenRecentGuide(file); });
        FileMenu->insertAction(FRecentSeparator, a);
        FRecentItems << a;
    }
    // The separator is hidden when there are no recent Guides, so no empty divider appears.
    FRecentSeparator->setVisible(!files.isEmpty());
    FileMenu->setToolTipsVisible(true);
}
