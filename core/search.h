#pragma once
// Searching a whole Guide for words: letter case ignored, every word must occur in a node (its name or its text,
// the Guide's codes stripped), each word found anywhere inside a word. Nodes whose name or headings hold one of
// the words come first, then the nodes with more hits, then the reading order.
#include <QList>
#include <QString>
#include <QStringList>

class TDocument;
class TNode;

struct TSearchMark {
    int Start = 0, Length = 0;
    bool operator==(const TSearchMark&) const = default;
};

struct TSearchHit {
    TNode* Node = nullptr;
    int Hits = 0;             // occurrences of the words in the node's text
    bool InTitle = false;     // a word is in the node's name or a heading
    int Line = 0;             // the first line of the text holding a word, from 1; 0 when only the name has them
    QString Text;             // that line as shown (codes stripped)
    QList<TSearchMark> Marks; // where the words are in Text
};

// The words of a query: split at blanks, empty ones dropped, each word once.
QStringList SearchWords(const QString& Query);
// A body line as the reader sees it: codes stripped, a link's text kept; directive lines ("@IMAGE" ...) empty.
QString PlainLine(const QString& Line);
// Where the words occur in a line, in order of position (letter case ignored).
QList<TSearchMark> FindWords(const QString& Text, const QStringList& Words);
// Every node holding all the words, in the order above; nothing for no words.
QList<TSearchHit> SearchGuide(const TDocument& Doc, const QStringList& Words);
