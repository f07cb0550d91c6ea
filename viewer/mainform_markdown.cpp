// File > Import Markdown...: Markdown files become a new, unsaved Guide, converted by the headless converter
// (markdown/markdown.h); the window only asks for the files and shows what the conversion warns about.
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "core/document.h"
#include "markdown/markdown.h"
#include "services/inifiles.h"
#include "services/prompts.h"
#include "viewer/mainform.h"

namespace {
const QLatin1String ConfigSection("CONFIG");
// Warnings shown at most in the message after an import; the rest are counted.
constexpr int ShownWarnings = 12;
} // namespace

void TMainForm::BuildMarkdownCommands()
{
    ImportMarkdownItem = new QAction(QStringLiteral("Import Markdown..."), this);
    connect(ImportMarkdownItem, &QAction::triggered, this, &TMainForm::ImportMarkdownItemClick);
    // Just below Open.
    FileMenu->insertAction(FileMenu->actions().value(FileMenu->actions().indexOf(FileOpenItem) + 1),
                           ImportMarkdownItem);
}

QStringList TMainForm::ExecMarkdownDialog(const QString& Dir)
{
    return QFileDialog::getOpenFileNames(this, QStringLiteral("Select Markdown files to import"), Dir,
                                         QStringLiteral("Markdown (*.md *.markdown *.mdown *.txt);;All Files (*)"));
}

void TMainForm::ImportMarkdownItemClick()
{
    const QString dir = INI().ReadDirectory(ConfigSection, QStringLiteral("MarkdownDir"),
                                            INI().ReadDirectory(ConfigSection, QStringLiteral("GuideDir"), QString()));
    const QStringList files = ExecMarkdownDialog(dir);
    if (files.isEmpty())
        return;
    INI().WriteDirectory(ConfigSection, QStringLiteral("MarkdownDir"), QFileInfo(files.constFirst()).absolutePath());
    ImportMarkdown(files);
}

bool TMainForm::ImportMarkdown(const QStringList& Files)
{
    if (!ConfirmDropChanges())
        return false;
    TFromMarkdownOptions options;
    // Only a binary Guide holds pictures, and only advanced mode saves one; otherwise pictures become their texts.
    options.Pictures = AdvancedMode();
    TMarkdownGuide guide;
    try {
        guide = FromMarkdownFiles(Files, options);
    } catch (const TException& e) {
        ReportError(e.message());
        return false;
    }
    TNode* first = guide.Doc->FirstNode;
    FNode = nullptr;
    ClearHistory();
    FDocument = std::move(guide.Doc);
    FNewDocument = true;
    GuideEditBtn->setVisible(true);
    AddBtn->setVisible(true);
    ImportImageBtn->setVisible(AdvancedMode());
    IndexBtn->setEnabled(!FDocument->Index.isEmpty());
    LinkBtn->setEnabled(FDocument->NodeCount() > 1);
    OrderBtn->setEnabled(FDocument->NodeCount() > 1);
    SetModified();
    UpdateTitle();
    Show(first, false);
    if (!guide.Warnings.empty()) {
        QStringList lines;
        for (size_t i = 0; i < guide.Warnings.size() && i < size_t(ShownWarnings); ++i)
            lines << guide.Warnings[i].Text();
        if (guide.Warnings.size() > size_t(ShownWarnings))
            lines << QStringLiteral("... and %1 more").arg(guide.Warnings.size() - size_t(ShownWarnings));
        Information(QStringLiteral("The Markdown was imported with these changes:\n\n") + lines.join(u'\n'));
    }
    return true;
}
