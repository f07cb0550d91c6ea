/*
 * Turns one reading of a Guide into findings that carry a line, an error flag and a message,
 * without printing anything. CheckGuide calls the given load with an empty TReadLog, and if the
 * reading completes it hands the log and the read document's name lookups to CheckReadLog.
 * CheckReadLog appends, in this order, the unknown directives, the reader's notes, the names it
 * altered, references that lead nowhere, unreadable dates and one summary of wide lines.
 * CheckGuide then adds the @INDEX check and sorts everything stably by line, so findings on the
 * same line keep that order.
 */
#include "core/guidecheck.h"

#include <QHash>
#include <algorithm>

#include "core/amigaguide.h"

namespace {

// The BLOB an image line shows, as the renderer finds it: the first quoted text or the first word, which must
// begin with "DATA:". Empty when the line names no BLOB at all.
QString ImageBLOBName(const QString& line)
{
    // Skips the first seven characters of the line and reads the name from the rest; for a rest of
    // `"DATA:pic" big` the quoted branch gives `DATA:pic` and the function returns `pic`.
    QStringView a = TrimBlanks(QStringView(line).mid(7));
    QStringView name;
    if (a.startsWith(u'"')) {
        const qsizetype close = a.indexOf(u'"', 1);
        // A quote that is never closed gives no name, so such a line is never warned about here.
        if (close < 0)
            return {};
        name = a.mid(1, close - 1);
    } else {
        const qsizetype sp = a.indexOf(u' ');
        name = sp < 0 ? a : a.first(sp);
    }
    name = TrimBlanks(name);
    // Images that do not name a BLOB return empty, and CheckReadLog skips them.
    if (!name.startsWith(u"DATA:", Qt::CaseInsensitive))
        return {};
    return TrimBlanks(name.mid(5)).toString();
}

// Every directive the strict reading stops at: errors, unless lenient reads past them.
void ListUnknowns(const TReadLog& log, bool lenient, std::vector<TCheckItem>& items)
{
    // Three cases: a strict reading warns about an understood alias, a lenient reading warns about
    // everything, and a strict reading reports anything else as an error that says what --lenient
    // would do.
    for (const TReadLog::Unknown& u : log.Unknowns) {
        // An understood alias (@PREVIOUS) is read as meant; the Next itself may not know it.
        if (!lenient && !u.Alias.isEmpty())
            items.push_back(
                {u.Line, false,
                 QString("@%1 is an understood alias: read as @%2 (write @%2 for the Next)").arg(u.Word, u.Alias)});
        else if (lenient)
            items.push_back({u.Line, false,
                             !u.Alias.isEmpty() ? QString("@%1 read as @%2 (an understood alias)").arg(u.Word, u.Alias)
                             : u.Dropped        ? QString("unknown directive without a value dropped: @%1").arg(u.Word)
                                                : QString("unknown directive kept as it stands: %1").arg(u.Text)});
        else
            items.push_back(
                {u.Line, true,
                 QString("Unknown %1 token: %2 (%3)")
                     .arg(u.Header ? "document" : "node", u.Word,
                          !u.Alias.isEmpty() ? QString("an understood alias, read as @%1 with --lenient").arg(u.Alias)
                          : u.Dropped        ? QString("no value: dropped with --lenient")
                                             : QString("kept as it stands with --lenient"))});
    }
}

} // namespace

void CheckReadLog(const TReadLog& log, bool lenient, const TCheckNames& names, std::vector<TCheckItem>& items)
{
    // Every finding added through warn is a warning; only ListUnknowns and the reader's own error
    // add errors.
    const auto warn = [&](int line, const QString& message) { items.push_back({line, false, message}); };
    ListUnknowns(log, lenient, items);
    for (const TReadLog::Note& n : log.Notes)
        warn(n.Line, n.Text);
    for (const TReadLog::Fix& f : log.Fixes) {
        const char* what = f.What == TReadLog::Kind::Node ? "node name" : "link target";
        warn(f.Line, QString("%1 \"%2\" read as \"%3\"").arg(what, f.Before, f.After));
    }
    // The reader gives every link to a node the same copy of its name: each name is looked up once.
    QHash<const QChar*, bool> linked;
    for (const TReadLog::Ref& r : log.Refs) {
        switch (r.What) {
        case TReadLog::Kind::Image: {
            const QString name = ImageBLOBName(r.Target);
            if (!name.isEmpty() && !names.HasBLOB(name))
                warn(r.Line, QString("image names no BLOB: \"%1\"").arg(name));
            break;
        }
        case TReadLog::Kind::Link: {
            // The key is the address of the target's characters, not its text, so one node name is
            // looked up once however many links use it. Two equal names held in separate copies
            // would just be looked up twice, with the same result.
            auto it = linked.constFind(r.Target.constData());
            if (it == linked.constEnd())
                it = linked.insert(r.Target.constData(),
                                   names.HasNode(r.Target) || FileLinkTarget(names.FileName, r.Target));
            if (!*it)
                warn(r.Line, QString("link names no node: \"%1\"").arg(r.Target));
            break;
        }
        // Covers every other kind of reference; any kind that is not Next or Prev is named "@TOC".
        default: {
            const char* word = r.What == TReadLog::Kind::Next   ? "@NEXT"
                               : r.What == TReadLog::Kind::Prev ? "@PREV"
                                                                : "@TOC";
            // Unlike links, these are checked only against node names and never as file links.
            if (!names.HasNode(r.Target))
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
        const bool one = log.WideLines.size() == 1;
        warn(log.WideLines.front(),
             QString("%1 text %2 wider than 80 columns, which %3 on the page and on the Next (line%4 %5)")
                 .arg(log.WideLines.size())
                 .arg(one ? "line is" : "lines are", one ? "wraps" : "wrap", one ? "" : "s", first.join(", ")));
    }
}

std::vector<TCheckItem> CheckGuide(const TCheckLoad& load, bool lenient, std::unique_ptr<TDocument>* keep)
{
    std::vector<TCheckItem> items;
    TReadLog log;
    std::unique_ptr<TDocument> doc;
    try {
        // The log is filled while reading, so it is still available when the reader throws partway
        // through.
        doc = load(&log, TReadOptions{true, {}});
    } catch (const EParserError& e) {
        // When the reading stops, only the unknown directives are listed beside the error; the
        // notes, fixes and references of a reading that did not finish are not checked.
        ListUnknowns(log, lenient, items);
        items.push_back({e.Line(), true, e.message()});
        // The error may come from an earlier line than some unknowns, so the list is sorted here
        // as well.
        std::stable_sort(items.begin(), items.end(),
                         [](const TCheckItem& a, const TCheckItem& b) { return a.Line < b.Line; });
        return items;
    } catch (const TException& e) {
        return {{0, true, e.message()}}; // a file that cannot be opened or unpacked
    }
    const TDocument& d = *doc;
    // References are looked up in the document just read, so d must outlive names; both only live
    // within this call.
    const TCheckNames names{[&d](QStringView n) { return d.HasNode(n); },
                            [&d](QStringView n) { return d.BLOBExists(n); }, d.FileName};
    CheckReadLog(log, lenient, names, items);
    // An @INDEX of blanks only counts as no index and is not checked.
    if (!TrimBlanks(d.Index).isEmpty() && !d.HasNode(d.Index))
        items.push_back({log.IndexLine, false, QString("@INDEX names no node: \"%1\"").arg(d.Index)});
    std::stable_sort(items.begin(), items.end(),
                     [](const TCheckItem& a, const TCheckItem& b) { return a.Line < b.Line; });
    // The document is handed over only after every check that reads it has run.
    if (keep)
        *keep = std::move(doc);
    return items;
}
