/*
 * The search panel: a words box with Search and close buttons, over a three-column list of hits
 * and a count line. Search runs SearchGuide over the given document with the box's words, keeps
 * the result in FHits and adds one row per hit, in FHits order. The third column of each row is a
 * rich-text label with the matched words in bold. Because rows and FHits share one order, Choose
 * turns an activated row straight into HitChosen. The document of the last search is kept, so the
 * button and Return search it again.
 */
#include "viewer/searchform.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/document.h"

namespace {

// The line with the words in bold, for a rich-text label.
QString MarkedLine(const TSearchHit& hit)
{
    QString html;
    int at = 0;
    for (const TSearchMark& m : hit.Marks) {
        // Marks are taken in order. A mark that starts before the end of the previous bold part
        // overlaps it and is skipped, so no text is written twice. For example, with marks (2,3)
        // and (4,2), the second starts at 4, before 5, and is dropped.
        if (m.Start < at)
            continue;
        html += hit.Text.mid(at, m.Start - at).toHtmlEscaped();
        html += QStringLiteral("<b>") + hit.Text.mid(m.Start, m.Length).toHtmlEscaped() + QStringLiteral("</b>");
        at = m.Start + m.Length;
    }
    html += hit.Text.mid(at).toHtmlEscaped();
    // Every piece of the hit's text is HTML-escaped, so only the b tags are markup. Trimming
    // removes the line's leading and trailing blanks.
    return html.trimmed();
}

} // namespace

TSearchForm::TSearchForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SearchForm"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 4, 4, 4);
    col->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    Query = new QLineEdit(this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->setPlaceholderText(QStringLiteral("Words to find in every node"));
    Query->setClearButtonEnabled(true);
    Query->setAccessibleName(QStringLiteral("Search words"));
    // The filter sends Down from the words box into the list of hits.
    Query->installEventFilter(this);
    auto* go = new QPushButton(QStringLiteral("Search"), this);
    go->setAutoDefault(false);
    CloseBtn = new QToolButton(this);
    CloseBtn->setObjectName(QStringLiteral("SearchCloseBtn"));
    CloseBtn->setText(QStringLiteral("X"));
    CloseBtn->setToolTip(QStringLiteral("Close the search (Esc)"));
    CloseBtn->setAutoRaise(true);
    // Clicking the button leaves the focus where it was.
    CloseBtn->setFocusPolicy(Qt::NoFocus);
    row->addWidget(Query, 1);
    row->addWidget(go);
    row->addWidget(CloseBtn);
    Results = new QTreeWidget(this);
    Results->setObjectName(QStringLiteral("Results"));
    Results->setColumnCount(3);
    Results->setHeaderLabels({QStringLiteral("Node"), QStringLiteral("Hits"), QStringLiteral("First line")});
    Results->setRootIsDecorated(false);
    Results->setAccessibleName(QStringLiteral("Search results"));
    Results->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    Results->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    Summary = new QLabel(this);
    col->addLayout(row);
    col->addWidget(Results, 1);
    col->addWidget(Summary);
    // Both search the document kept from the last Search call. Before any call that document is
    // null, so the list is only cleared.
    connect(go, &QPushButton::clicked, this, [this] { Search(FDocument); });
    connect(Query, &QLineEdit::returnPressed, this, [this] { Search(FDocument); });
    connect(Results, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { Choose(Results->indexOfTopLevelItem(item)); });
    connect(CloseBtn, &QToolButton::clicked, this, &TSearchForm::CloseRequested);
}

bool TSearchForm::eventFilter(QObject* watched, QEvent* event)
{
    // Down in the words box goes into the list of hits.
    if (watched == Query && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a plain Down, and only when there is at least one hit. Any other key, or Down over
        // an empty list, reaches the line edit as usual.
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier && Results->topLevelItemCount() > 0) {
            // An existing current row is kept, so the user returns to the hit they left.
            if (!Results->currentItem())
                Results->setCurrentItem(Results->topLevelItem(0));
            Results->setFocus();
            // Returning true consumes the key, so the words box does not also act on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TSearchForm::keyPressEvent(QKeyEvent* event)
{
    // Esc with a modifier goes on to the base handler.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit CloseRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

QStringList TSearchForm::Words() const
{
    return SearchWords(Query->text());
}

void TSearchForm::Search(const TDocument* Doc)
{
    FDocument = Doc;
    Results->clear();
    // A null document gives no hits.
    FHits = Doc ? SearchGuide(*Doc, Words()) : QList<TSearchHit>();
    for (const TSearchHit& hit : FHits) {
        // The third column's text is left empty; the label set below draws the line there instead.
        auto* item = new QTreeWidgetItem(Results, {hit.Node->NodeName, QString::number(hit.Hits), QString()});
        auto* line = new QLabel(MarkedLine(hit), Results);
        line->setTextFormat(Qt::RichText);
        // The label lets the mouse through, so clicks and double clicks reach the row beneath and
        // itemActivated still fires.
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        Results->setItemWidget(item, 2, line);
    }
    // No words leaves the summary blank. Words with no hit give the "No node holds all the words."
    // message; one hit gives "1 node"; three hits give "3 nodes".
    Summary->setText(Words().isEmpty()   ? QString()
                     : FHits.isEmpty()   ? QStringLiteral("No node holds all the words.")
                     : FHits.size() == 1 ? QStringLiteral("1 node")
                                         : QStringLiteral("%1 nodes").arg(FHits.size()));
    // Said by a screen reader: the box that has the focus and the list describe themselves by the count.
    Query->setAccessibleDescription(Summary->text());
    Results->setAccessibleDescription(Summary->text());
}

void TSearchForm::Choose(int Row)
{
    // The words sent are the ones in the box now, which can differ from the words searched if the
    // box was edited since.
    if (Row >= 0 && Row < FHits.size())
        emit HitChosen(FHits[Row].Node, Words());
}
