/*
 * Holds the editing area as one string with CR LF line ends, plus selection and top line; SetText
 * rebuilds the string, resets those and counts a change, Select clamps into the text, and
 * CaretLine and Lines read the string back.
 */
#include "editor/editorinterface.h"

#include <algorithm>

void TMemoryEditor::SetText(const QString& text)
{
    // Every line ends with CR LF, whichever of CR LF, CR or LF ended it in the text given.
    QString out;
    out.reserve(text.size() + 2);
    const qsizetype n = text.size();
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        out += QStringView(text).mid(lineStart, i - lineStart);
        out += u"\r\n";
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        lineStart = i + 1;
    }
    // A final line without a break still gets CR LF, while an empty text stays empty.
    if (lineStart < n) {
        out += QStringView(text).mid(lineStart);
        out += u"\r\n";
    }
    FText = out;
    FSelStart = FSelLength = 0;
    FTopLine = 0;
    Changed();
}

int TMemoryEditor::CaretLine() const
{
    const int caret = std::clamp(CaretPos(), 0, int(FText.size()));
    return int(QStringView(FText).left(caret).count(u'\n'));
}

void TMemoryEditor::Select(int start, int length)
{
    const int size = int(FText.size());
    FSelStart = std::clamp(start, 0, size);
    FSelLength = std::clamp(length, 0, size - FSelStart);
}

QStringList TMemoryEditor::Lines() const
{
    QStringList lines = FText.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
