#pragma once
// The natural reading order of a Guide: the chain of Next links from the first node, then, in the order the
// document holds them, the chains starting from every node no earlier chain reached. Every node appears once.
#include <QList>

class TDocument;
class TNode;

// A chain stops at a Next link that names no node or a node already listed, so loops end.
QList<TNode*> ReadingOrder(const TDocument& doc);
