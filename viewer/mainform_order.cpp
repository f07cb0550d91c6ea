// The main window's reading-order commands: "Next/Prev" opens the link generator and "Read Order" the
// reading-order window. The windows gather the choices; the relinking itself is core's (core/relink.h).
#include <QApplication>
#include <QToolButton>

#include "core/document.h"
#include "viewer/linkform.h"
#include "viewer/mainform.h"
#include "viewer/orderform.h"
#include "viewer/viewform.h"

void TMainForm::BuildOrderCommands()
{
    LinkForm = new TLinkForm(this);
    OrderForm = new TOrderForm(this);
    // A double-click in the reading order shows the node in the node editor; the result is not used.
    OrderForm->ViewNode = [this](TNode* n) { NodeEditorForm()->Execute(n, {}); };
    connect(LinkBtn, &QToolButton::clicked, this, &TMainForm::LinkBtnClick);
    connect(OrderBtn, &QToolButton::clicked, this, &TMainForm::OrderBtnClick);
}

void TMainForm::LinkBtnClick()
{
    if (!FDocument) {
        QApplication::beep();
        return;
    }
    if (!LinkForm->Execute(FDocument.get()))
        return;
    // The navigation buttons follow the new links at once.
    Display(FNode);
    SetModified();
}

void TMainForm::OrderBtnClick()
{
    if (!OrderForm->Execute(FDocument.get()))
        return;
    Display(FNode);
    SetModified();
}
