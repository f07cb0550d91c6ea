#pragma once
// Quoted inline codes ("@{"label" LINK node}") as the renderer and the checks read them. A label may hold
// quotation marks ("@{""Word"" LINK X}") and, though it makes little sense, inline codes and links of its own;
// the command after the label may be one the program does not know. In each case the label stays visible.
#include <QString>
#include <QStringView>
#include <vector>

struct TQuotedCode {
    QStringView Label;   // between the quotes
    QStringView Command; // the word after the label ("LINK"), empty when there is none
    QStringView Target;  // the rest after the command, trimmed
};

// Reads code, the text between "@{" and its closing "}", which begins with a double quote. The label ends at the
// last quote before a " LINK " that stands outside quotes; without one, at the first quote that a blank (or the
// end) follows, outside codes nested in the label. False when no quote closes the label.
bool ReadQuotedCode(QStringView code, TQuotedCode& out);

// The position of the "}" that closes the code at s[at] ("@{"), counting nested braces as the renderer does;
// -1 when it is not closed.
qsizetype CodeClose(QStringView s, qsizetype at);

// A label as the page shows it: every quoted code nested in it is replaced by its own label.
QString FlatLabel(QStringView label);

// The number of characters the page shows for a body line: inline codes take no room, except the labels of
// quoted codes; "@@" shows one "@" and "@(" the copyright sign.
int VisibleWidth(QStringView line);

// What a page would not show as the author meant, one message per quoted code of the line: a command other than
// LINK (its label is shown as text) and links inside the label of a link (shown as their text).
std::vector<QString> QuotedCodeWarnings(QStringView line);
