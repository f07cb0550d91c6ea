// from-markdown and to-markdown: Markdown files to one Guide, and a Guide to Markdown files.
#include <QFileInfo>
#include <cstdio>

#include "cli/cli.h"
#include "cli/guides.h"
#include "core/document.h"
#include "core/layout.h"
#include "markdown/markdown.h"

namespace {

// The last argument is the output Guide and every earlier one is a Markdown input. At least one
// input is required.
int FromMarkdownCommand(const cli::Options& o)
{
    if (o.args.size() < 2)
        throw cli::Failure(
            "usage: tarnbrook-cli from-markdown IN.md... OUT [--title T] [--author A] [--split-level N]");
    const QString out = o.args.last();
    TFromMarkdownOptions options;
    options.Title = o.value("--title");
    options.Author = o.value("--author");
    // Without the flag, the options' default level stays. "3" is accepted, while "7" and "two" are
    // refused because ok is false or the value is out of range.
    if (o.has("--split-level")) {
        bool ok = false;
        options.SplitLevel = o.value("--split-level").toInt(&ok);
        if (!ok || options.SplitLevel < 1 || options.SplitLevel > 6)
            throw cli::Failure(
                QString("--split-level wants a heading level from 1 to 6, got \"%1\"").arg(o.value("--split-level")));
    }
    // Only a binary Guide can hold pictures; a text Guide gets their alt texts.
    options.Pictures = QFileInfo(out).suffix().compare("gdz", Qt::CaseInsensitive) == 0;
    // The lambda, called at once, turns a TException into a Failure while guide is still
    // initialised by value.
    TMarkdownGuide guide = [&] {
        try {
            // All arguments but the last are inputs.
            return FromMarkdownFiles(o.args.mid(0, o.args.size() - 1), options);
        } catch (const TException& e) {
            throw cli::Failure(e.message());
        }
    }();
    // As check reports: FILE:LINE: warning: MESSAGE.
    for (const TMarkdownWarning& w : guide.Warnings) {
        const QString file = w.File.isEmpty() ? out : w.File;
        const QString where = w.Line > 0 ? QString("%1:%2").arg(file).arg(w.Line) : file;
        std::fprintf(stderr, "%s: warning: %s\n", where.toUtf8().constData(), w.Message.toUtf8().constData());
    }
    // The Guide is saved even when warnings were printed. Warnings do not change the exit code.
    cli::saveGuide(*guide.Doc, out, cli::guideKey(o));
    return 0;
}

int ToMarkdownCommand(const cli::Options& o)
{
    if (o.args.size() != 2)
        throw cli::Failure("usage: tarnbrook-cli to-markdown IN OUT-DIR [--single]");
    const QString in = o.args[0];
    const uint32_t key = cli::guideKey(o);
    const TNoLayoutScope noLayout; // no Guide is saved
    const std::unique_ptr<TDocument> doc = cli::loadGuide(in, key, cli::readOptions(o));
    TToMarkdownOptions options;
    options.Single = o.has("--single");
    try {
        // The entry name is the input's name before its last suffix plus ".md": "docs/a.b.gde"
        // gives "a.b.md". The try covers both the conversion and the writing.
        WriteMarkdownFiles(ToMarkdown(*doc, options, QFileInfo(in).completeBaseName() + ".md"), o.args[1]);
    } catch (const TException& e) {
        throw cli::Failure(e.message());
    }
    return 0;
}

} // namespace

// TB_CLI_COMMAND names its static after __LINE__, so two registrations in one file only need to be
// on different lines.
TB_CLI_COMMAND("from-markdown", "from-markdown IN.md... OUT [--title T] [--author A] [--split-level N]",
               "make one Guide of Markdown files: a node per file and per heading of level N (default 2)",
               {"--title", "--author", "--split-level"}, FromMarkdownCommand);
TB_CLI_COMMAND("to-markdown", "to-markdown IN OUT-DIR [--single]",
               "write a Guide as Markdown: a file per node (or one file), pictures as PNG files beside them", {},
               ToMarkdownCommand);
