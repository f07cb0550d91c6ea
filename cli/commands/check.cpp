// check: reads a Guide and reports what would go wrong when it is shown: reader errors (every directive the reader
// does not know, not only the first), links and directives that name no node, image lines that name no BLOB, names
// the reader had to alter, and what it tolerated (with --lenient, or in an AmigaGuide database).
#include <algorithm>
#include <cstdio>
#include <vector>

#include "cli/cli.h"
#include "cli/guides.h"
#include "core/amigaguide.h"
#include "core/document.h"

namespace {

void Report(const QString& file, int line, const char* kind, const QString& message)
{
    // Line 0: the problem has no line of its own (a file that cannot be opened or unpacked).
    const QString where = line > 0 ? QString("%1:%2").arg(file).arg(line) : file;
    std::fprintf(stderr, "%s: %s: %s\n", where.toUtf8().constData(), kind, message.toUtf8().constData());
}

// The BLOB an image line shows, as the renderer finds it: the first quoted text or the first word, which must
// begin with "DATA:". Empty when the line names no BLOB at all.
QString ImageBLOBName(const QString& line)
{
    QStringView a = TrimBlanks(QStringView(line).mid(7));
    QStringView name;
    if (a.startsWith(u'"')) {
        const qsizetype close = a.indexOf(u'"', 1);
        if (close < 0)
            return {};
        name = a.mid(1, close - 1);
    } else {
        const qsizetype sp = a.indexOf(u' ');
        name = sp < 0 ? a : a.first(sp);
    }
    name = TrimBlanks(name);
    if (!name.startsWith(u"DATA:", Qt::CaseInsensitive))
        return {};
    return TrimBlanks(name.mid(5)).toString();
}

int Check(const cli::Options& o)
{
    if (o.args.size() != 1)
        throw cli::Failure("usage: tarnbrook-cli check FILE");
    const QString file = o.args[0];
    const uint32_t key = cli::guideKey(o);
    const bool lenient = o.has("--lenient");

    // Collected first, reported in line order.
    struct Item {
        int Line;
        bool Error;
        QString Message;
    };
    std::vector<Item> items;
    const auto error = [&](int line, const QString& message) { items.push_back({line, true, message}); };
    const auto warn = [&](int line, const QString& message) { items.push_back({line, false, message}); };
    const auto report = [&] {
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.Line < b.Line; });
        bool failed = false;
        for (const Item& i : items) {
            Report(file, i.Line, i.Error ? "error" : "warning", i.Message);
            failed = failed || i.Error;
        }
        return failed ? 1 : 0;
    };
    // Every directive the strict reading stops at: errors, unless --lenient reads past them.
    const auto listUnknowns = [&](const TReadLog& log) {
        for (const TReadLog::Unknown& u : log.Unknowns) {
            // An understood alias (@PREVIOUS) is read as meant; the Next itself may not know it.
            if (!lenient && !u.Alias.isEmpty())
                warn(u.Line,
                     QString("@%1 is an understood alias: read as @%2 (write @%2 for the Next)").arg(u.Word, u.Alias));
            else if (lenient)
                warn(u.Line, !u.Alias.isEmpty() ? QString("@%1 read as @%2 (an understood alias)").arg(u.Word, u.Alias)
                             : u.Dropped        ? QString("unknown directive without a value dropped: @%1").arg(u.Word)
                                                : QString("unknown directive kept as it stands: %1").arg(u.Text));
            else
                error(u.Line, QString("Unknown %1 token: %2 (%3)")
                                  .arg(u.Header ? "document" : "node", u.Word,
                                       !u.Alias.isEmpty()
                                           ? QString("an understood alias, read as @%1 with --lenient").arg(u.Alias)
                                       : u.Dropped ? QString("no value: dropped with --lenient")
                                                   : QString("kept as it stands with --lenient")));
        }
    };

    // Read leniently in any case, so that every unknown directive is listed, not only the first.
    TReadLog log;
    std::unique_ptr<TDocument> doc;
    try {
        TReadOptions read = cli::readOptions(o);
        read.Lenient = true;
        doc = LoadGuide(file, key, &log, read);
    } catch (const EParserError& e) {
        listUnknowns(log);
        error(e.Line(), e.message());
        return report();
    } catch (const TException& e) {
        Report(file, 0, "error", e.message());
        return 1;
    }
    listUnknowns(log);
    for (const TReadLog::Note& n : log.Notes)
        warn(n.Line, n.Text);
    for (const TReadLog::Fix& f : log.Fixes) {
        const char* what = f.What == TReadLog::Kind::Node ? "node name" : "link target";
        warn(f.Line, QString("%1 \"%2\" read as \"%3\"").arg(what, f.Before, f.After));
    }
    for (const TReadLog::Ref& r : log.Refs) {
        switch (r.What) {
        case TReadLog::Kind::Image: {
            const QString name = ImageBLOBName(r.Target);
            if (!name.isEmpty() && !doc->BLOBExists(name))
                warn(r.Line, QString("image names no BLOB: \"%1\"").arg(name));
            break;
        }
        case TReadLog::Kind::Link:
            if (!doc->HasNode(r.Target) && !FileLinkTarget(doc->FileName, r.Target))
                warn(r.Line, QString("link names no node: \"%1\"").arg(r.Target));
            break;
        default: {
            const char* word = r.What == TReadLog::Kind::Next   ? "@NEXT"
                               : r.What == TReadLog::Kind::Prev ? "@PREV"
                                                                : "@TOC";
            if (!doc->HasNode(r.Target))
                warn(r.Line, QString("%1 names no node: \"%2\"").arg(word, r.Target));
        }
        }
    }
    for (const auto& [line, text] : log.UnreadDates)
        warn(line, QString("@DATE \"%1\" is not a date this program understands (yyyy-mm-dd); it is kept as written")
                       .arg(text));
    if (!log.WideLines.empty()) {
        // One warning for all: a Guide written on a wide screen may have hundreds.
        QStringList first;
        for (size_t i = 0; i < std::min<size_t>(5, log.WideLines.size()); ++i)
            first << QString::number(log.WideLines[i]);
        if (log.WideLines.size() > 5)
            first << "...";
        warn(log.WideLines.front(),
             QString("%1 text %2 wider than 80 columns, which %3 on the page and on the Next (line%4 %5)")
                 .arg(log.WideLines.size())
                 .arg(log.WideLines.size() == 1 ? "line is" : "lines are", log.WideLines.size() == 1 ? "wraps" : "wrap",
                      log.WideLines.size() == 1 ? "" : "s", first.join(", ")));
    }
    if (!TrimBlanks(doc->Index).isEmpty() && !doc->HasNode(doc->Index))
        warn(log.IndexLine, QString("@INDEX names no node: \"%1\"").arg(doc->Index));
    return report();
}

} // namespace

TB_CLI_COMMAND("check", "check FILE",
               "read a Guide (.gde, .guide, .gdz); report errors and links, images and names that need attention", {},
               Check);
