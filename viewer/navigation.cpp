// Showing nodes and moving between them: the history, the navigation buttons and the "Link Target" label.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include "core/document.h"
#include "render/render.h"
#include "services/fonts.h"
#include "services/inifiles.h"
#include "services/prompts.h"
#include "viewer/display.h"
#include "viewer/mainform.h"

// Puts ready-made HTML on the page and touches nothing else: the buttons and the history stay as
// they are, which is why the node overload below does its own button work after calling this.
void TMainForm::Display(const QString& HTML)
{
    FPage->SetHTML(HTML);
}

void TMainForm::Display(TNode* N)
{
    // A null node blanks the page and disables Next, Prev and Contents; Back, Forward and Main are
    // left for Show to set.
    if (!N) {
        FPage->SetHTML(QString());
        NextBtn->setEnabled(false);
        PrevBtn->setEnabled(false);
        ContentBtn->setEnabled(false);
        return;
    }
    // The check uses the page's current font, so this only warns; the node is still shown below
    // with whatever that font can draw.
    if (GraphicsFontMissing(N->Text, [this](QChar c) { return FontHasGlyph(FPage->font(), c); }))
        ErrorMsg(QStringLiteral("The current font does not support graphics characters used in this node.\r\n\r\n"
                                "Please go to the node editor and select a font that supports graphics characters."));
    Display(ToHTML(N));
    // Each button is enabled only when a document is loaded and it has the node the link names, so
    // a link to a node that doesn't exist leaves its button greyed out.
    NextBtn->setEnabled(FDocument && FDocument->HasNode(N->NextNode));
    PrevBtn->setEnabled(FDocument && FDocument->HasNode(N->PrevNode));
    ContentBtn->setEnabled(FDocument && FDocument->HasNode(N->TOCNode));
}

void TMainForm::Show(TNode* N, bool AddToPath)
{
    // Read before Display replaces the page, because this is the position that Back or Forward
    // must bring back later for the node being left.
    const int leftAt = FPage->verticalScrollBar()->value();
    // Showing the node already on screen again, as after an edit, keeps the reader's place instead
    // of jumping to the top.
    const bool same = N && N == FNode;
    FPage->SetMarks({}); // search marks belong to the node they were made on
    Display(N);
    // FPathScroll and FForwardScroll run beside FPath and FForward, one scroll value per entry;
    // resizing first keeps each takeLast below paired with its entry.
    FPathScroll.resize(FPath.size());
    FForwardScroll.resize(FForward.size());
    int scroll = same ? leftAt : 0;
    // Going to the node you came from counts as going back, whatever command led there.
    if (!FPath.isEmpty() && FPath.last() == N) {
        // Example: the path is A, B while C is shown; showing B takes B off the path, restores B's
        // saved scroll and pushes C with its scroll onto Forward.
        FPath.removeLast();
        scroll = FPathScroll.takeLast();
        if (FNode) {
            FForward.append(FNode);
            FForwardScroll.append(leftAt);
        }
    } else if (AddToPath && FNode) {
        // With AddToPath false, or with no node shown before, neither list changes.
        FPath.append(FNode);
        FPathScroll.append(leftAt);
        // Likewise going to the node Forward leads to counts as going forward; anywhere else ends Forward.
        if (!FForward.isEmpty() && FForward.last() == N) {
            FForward.removeLast();
            scroll = FForwardScroll.takeLast();
        } else {
            // Both lists are cleared together so that they stay the same length.
            FForward.clear();
            FForwardScroll.clear();
        }
    }
    // Set only here, because the history steps above still need the node being left.
    FNode = N;
    FPage->setAccessibleName(N ? QStringLiteral("Page %1").arg(N->NodeName) : QStringLiteral("Page"));
    BackBtn->setEnabled(!FPath.isEmpty());
    if (ForwardBtn)
        ForwardBtn->setEnabled(!FForward.isEmpty());
    // Main is disabled on the first node, where it would lead back to the same page.
    MainBtn->setEnabled(N && FDocument && N != FDocument->FirstNode);
    if (FEditingCommands)
        NodeEditBtn->setVisible(N && (!vLastFile.trimmed().isEmpty() || FNewDocument));
    // Applied after Display so that it scrolls the new page's content; an unseen node starts at
    // the top.
    RestoreScroll(scroll);
    SyncNodesPanel();
}

void TMainForm::Show(const QString& NodeName, bool AddToPath)
{
    // An unknown name beeps and leaves the current page and history untouched.
    if (FDocument && FDocument->HasNode(NodeName))
        Show(FDocument->GetNode(NodeName), AddToPath);
    else
        QApplication::beep();
}

void TMainForm::NextBtnClick()
{
    if (FNode)
        Show(FNode->NextNode, true);
}

void TMainForm::PrevBtnClick()
{
    if (FNode)
        Show(FNode->PrevNode, true);
}

void TMainForm::ContentBtnClick()
{
    if (FNode)
        Show(FNode->TOCNode, true);
}

void TMainForm::IndexBtnClick()
{
    if (FDocument)
        Show(FDocument->Index, true);
}

void TMainForm::MainBtnClick()
{
    if (FDocument && FDocument->FirstNode)
        Show(FDocument->FirstNode, true);
}

void TMainForm::BackBtnClick()
{
    if (FPath.isEmpty())
        return;
    // Show finds this node at the end of the path and takes the going-back branch, so passing true
    // appends nothing.
    Show(FPath.last(), true);
}

void TMainForm::PageAnchorClick(const QString& Anchor)
{
    // "#Name" jumps to the node Name in this document; anything else is tried as a file link, then
    // as another link, and beeps when neither takes it.
    if (Anchor.startsWith(u'#') && FDocument && FDocument->HasNode(Anchor.mid(1)))
        Show(FDocument->GetNode(Anchor.mid(1)), true);
    else if (!FollowFileLink(Anchor) && !FollowOtherLink(Anchor))
        QApplication::beep();
}

void TMainForm::PageAnchorEnter(const QString& Anchor)
{
    LinkLbl->setText(LinkLabel(Anchor));
}

void TMainForm::PageAnchorExit(const QString&)
{
    LinkLbl->clear();
}
