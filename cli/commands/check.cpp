// check: reads a Guide and reports what would go wrong when it is shown: reader errors, links and directives that
// name no node, image lines that name no BLOB, and names the reader had to alter.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "cli/cli.h"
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
    TReadLog log;
    std::unique_ptr<TDocument> doc;
    try {
        doc = LoadGuide(file, key, &log);
    } catch (const EParserError& e) {
        Report(file, e.Line(), "error", e.message());
        return 1;
    } catch (const TException& e) {
        Report(file, 0, "error", e.message());
        return 1;
    }

    // Collected first, reported in line order.
    std::vector<std::pair<int, QString>> warnings;
    auto warn = [&](int line, const QString& message) { warnings.emplace_back(line, message); };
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
            if (!doc->HasNode(r.Target))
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
    if (!TrimBlanks(doc->Index).isEmpty() && !doc->HasNode(doc->Index))
        warn(log.IndexLine, QString("@INDEX names no node: \"%1\"").arg(doc->Index));
    std::stable_sort(warnings.begin(), warnings.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [line, message] : warnings)
        Report(file, line, "warning", message);
    return 0;
}

} // namespace

TB_CLI_COMMAND("check", "check FILE",
               "read a Guide (.gde, .guide, .gdz); report errors and links, images and names that need attention", {},
               Check);
