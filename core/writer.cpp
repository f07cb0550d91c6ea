#include "writer.h"

#include <QDate>
#include <QFileInfo>
#include <QSaveFile>

#include "core/charset.h"
#include "core/layout.h"
#include "core/zipstream.h"

// Left to ToZX the pound sign would stay U+00A3, which is the code of the graphic T.
QString SpectrumText(QStringView s)
{
    if (!s.contains(QChar(0x00A3)))
        return ToZX(s);
    return ToZX(s.toString().replace(QChar(0x00A3), QChar(u'`')));
}

namespace {

const QString kSeparator = QStringLiteral("@") + QString(77, u'-');
const QString kCRLF = QStringLiteral("\r\n");

// Node names in files hold underscores where the program shows spaces.
QString FileNodeName(QStringView s)
{
    return TrimBlanks(s).toString().replace(u' ', u'_');
}

// Link targets of the inline codes of a text line, as file names.
QString NormaliseLinks(const QString& line)
{
    // A web address is written as it stands: it is no node name, and the reader does not fix it either.
    return MapLinkTargets(line, [](QStringView t) { return IsWebTarget(t) ? QString() : FileNodeName(t); });
}

// Directive lines of CMDs that the writer generates itself from the node's fields.
bool IsGeneratedDirective(const QString& line)
{
    const qsizetype sp = line.indexOf(u' ');
    if (sp < 0)
        return false;
    const QString word = line.mid(1, sp - 1).toUpper();
    return word == u"NEXT" || word == u"PREV" || word == u"TOC" || word == u"NODE";
}

struct Builder {
    QString text; // header and node lines, each followed by CR LF

    void line(const QString& s)
    {
        text += s;
        text += kCRLF;
    }
    // line(SpectrumText(s)) without a string of its own for every line: s is coded where it lands in text.
    void lineZX(QStringView s)
    {
        const qsizetype from = text.size();
        text += s;
        char16_t* p = reinterpret_cast<char16_t*>(text.data()) + from;
        for (qsizetype i = 0, n = s.size(); i < n; ++i) {
            const char16_t c = p[i];
            if (c < 127)
                continue;
            p[i] = c == 0x00A3 ? u'`' : FromUniCode(QChar(c)).unicode();
        }
        text += kCRLF;
    }
    // "@TOKEN value", nothing for an empty or blank value.
    void add(QLatin1StringView token, QStringView value)
    {
        value = TrimBlanks(value);
        if (value.isEmpty())
            return;
        text += u'@';
        text += token;
        text += u' ';
        text += SpectrumText(value);
        text += kCRLF;
    }
    void addLink(QLatin1StringView token, const QString& value)
    {
        if (value != NoneStr)
            add(token, FileNodeName(value));
    }
    void exportNode(TNode& node)
    {
        node.Trim();
        line(QString());
        line(kSeparator);
        line(QString());
        // A node whose name is empty still needs its "@NODE " line, or its lines would join the node before it
        // (or the header) when the file is read again.
        const QString name = FileNodeName(node.NodeName);
        if (name.isEmpty())
            line(QStringLiteral("@NODE "));
        else
            add(QLatin1StringView("NODE"), name);
        addLink(QLatin1StringView("NEXT"), node.NextNode);
        addLink(QLatin1StringView("PREV"), node.PrevNode);
        addLink(QLatin1StringView("TOC"), node.TOCNode);
        // Other directive lines (kept by a lenient reading) go back in the character set they were read from.
        for (const QString& cmd : node.CMDs)
            if (cmd.startsWith(u'@') && !IsGeneratedDirective(cmd))
                lineZX(cmd);
        for (const QString& body : node.Text)
            lineZX(NormaliseLinks(body));
    }
};

QByteArray Encode(const QString& s, bool utf8)
{
    return utf8 ? s.toUtf8() : s.toLatin1();
}

bool FitsAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 127)
            return false;
    return true;
}

} // namespace

QChar FirstWithoutSpectrumCode(QStringView zx)
{
    // Codes up to 164 are ASCII, the copyright sign, the block graphics and the user-defined graphics A to U.
    for (QChar c : zx)
        if (c.unicode() > 164)
            return c;
    return QChar();
}

QString Utf8Question(QChar c)
{
    return QStringLiteral("Text contains at least one PC character (") + c +
           QStringLiteral("). Save as UTF-8?\r\n\r\n(Might not be readable on ZX Spectrum Next)");
}

std::optional<QByteArray> GuideText(TDocument& doc, const TAskUtf8& ask, bool keepLayout)
{
    if (keepLayout && doc.Layout)
        return LayoutGuideText(doc, *doc.Layout, ask);
    Builder b;
    // Room for the whole text at once (the lines with their line ends, and some for each node's own lines), so
    // that it is not copied as it grows.
    qsizetype size = 0;
    for (const TNode* node : doc.Nodes) {
        size += 160 + node->NodeName.size() * 4;
        for (const QString& l : node->Text)
            size += l.size() + 2;
    }
    b.text.reserve(size + 1024);
    b.add(QLatin1StringView("TITLE"), doc.Title);
    b.add(QLatin1StringView("AUTHOR"), doc.Author);
    b.add(QLatin1StringView("VERSION"), doc.Version);
    b.add(QLatin1StringView("BUILD"), doc.Build);
    b.add(QLatin1StringView("COPYRIGHT"), doc.Copyright);
    if (doc.Date > 1.0)
        b.add(QLatin1StringView("DATE"), doc.DateValue().toString(QStringLiteral("yyyy-MM-dd")));
    else
        b.add(QLatin1StringView("DATE"), doc.DateText); // a date in a form the reader does not know, as written
    b.add(QLatin1StringView("INDEX"), doc.Index);
    for (const QString& cmd : doc.HeaderCMDs)
        b.line(SpectrumText(cmd));
    if (doc.FirstNode)
        b.exportNode(*doc.FirstNode);
    for (TNode* node : doc.Nodes)
        if (node != doc.FirstNode)
            b.exportNode(*node);

    // The encoding looks at the header and node lines only.
    bool utf8 = false;
    if (const QChar foreign = FirstWithoutSpectrumCode(b.text); !foreign.isNull()) {
        if (ask && !ask(Utf8Question(foreign), foreign))
            return std::nullopt;
        utf8 = true;
    }
    // BLOB names are written as they are. In ISO 8859-1 a name beyond 7-bit ASCII would either turn into "?" or
    // could read back as UTF-8, and its pictures would be lost; such a name makes the file UTF-8 with its mark.
    const QList<TBLOB*> blobs = doc.BLOBs();
    for (const TBLOB* blob : blobs)
        if (!utf8 && !FitsAscii(blob->Name))
            utf8 = true;

    QByteArray out;
    if (utf8)
        out += "\xEF\xBB\xBF";
    out += Encode(b.text, utf8);
    for (const TBLOB* blob : blobs) {
        out += "\r\n@DATA \"";
        out += Encode(blob->Name, utf8);
        out += "\"\r\n";
        // 60 bytes make one 80-character line; cutting the whole encoding every 80 characters is the same.
        const QByteArray base64 = blob->Data.toBase64();
        out.reserve(out.size() + base64.size() + base64.size() / 40 + 2);
        for (qsizetype at = 0; at < base64.size(); at += 80) {
            out += QByteArrayView(base64).sliced(at, std::min<qsizetype>(80, base64.size() - at));
            out += "\r\n";
        }
    }
    return out;
}

bool SaveGuide(TDocument& doc, const QString& fileName, const TAskUtf8& ask, uint32_t key, bool keepLayout)
{
    const bool binary = IsBinaryGuideName(fileName);
    if (doc.HasBLOBs() && !binary)
        throw EWriteError(QStringLiteral("Guide Files with BLOBs can only be saved as binary files"));
    doc.FileName = fileName;
    std::optional<QByteArray> text = GuideText(doc, ask, keepLayout);
    if (!text)
        return false;
    const QByteArray bytes = binary ? ZipStream(*text, QFileInfo(fileName).fileName(), key) : *text;

    // Written beside the target and renamed over it at the end, so a failure leaves the old file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EWriteError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
    if (!keepLayout)
        doc.Layout.reset();
    return true;
}

QString WriterDirective(QLatin1StringView token, QStringView value)
{
    value = TrimBlanks(value);
    if (value.isEmpty())
        return QString();
    return QStringLiteral("@") + token + u' ' + value.toString();
}

QString WriterLink(QLatin1StringView token, const QString& value)
{
    return value == NoneStr ? QString() : WriterDirective(token, FileNodeName(value));
}

QString WriterNodeLine(const QString& name)
{
    const QString file = FileNodeName(name);
    return file.isEmpty() ? QStringLiteral("@NODE ") : WriterDirective(QLatin1StringView("NODE"), file);
}

QString WriterTextLine(const QString& line)
{
    return NormaliseLinks(line);
}

QString WriterDateLine(const TDocument& doc)
{
    if (doc.Date > 1.0)
        return WriterDirective(QLatin1StringView("DATE"), doc.DateValue().toString(QStringLiteral("yyyy-MM-dd")));
    return WriterDirective(QLatin1StringView("DATE"), doc.DateText);
}

QString WriterSeparator()
{
    return kSeparator;
}

bool WriterKeepsCmd(const QString& cmd)
{
    return cmd.startsWith(u'@') && !IsGeneratedDirective(cmd);
}
