/*
 * The node editor dialog: a header with the name, the three link lists and markup buttons, a
 * plain-text editing area, the editor font choice, and OK and Cancel. Run fills it from a node's
 * text or from HTML source. It keeps FLines as a line-by-line copy of the editing area, which
 * MemoContentsChange updates on each edit, and passes CurrentLines to the caller's change callback
 * for a live preview. The markup buttons, Ctrl keys and menu items each build a TTextEngine on
 * TMemoBinding, which reads and writes the editing area in the engine's CR LF offsets. ResultText
 * assembles the result on OK, and MayClose asks before changes are dropped.
 */
#include "viewer/viewform.h"

#include "core/document.h"
#include "editor/nodetext.h"
#include "editor/textengine.h"
#include "services/fonts.h"
#include "services/formpos.h"
#include "services/inifiles.h"
#include "services/prompts.h"
#include "viewer/display.h"
#include "viewer/graphform.h"
#include "viewer/mainform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Set by the constructor of the first editor and cleared by its destructor.
TViewForm* ViewForm = nullptr;

namespace {

// The line break the text engine counts, two characters, and the one Text() writes after every
// line.
const QString CRLF = QStringLiteral("\r\n");
const QLatin1String ConfigSection("CONFIG");
const QLatin1String EditorFontKey("EditorFont");

// The editing area: a plain-text editor with a line after column 80, the width a re-flow fills.
class TMemo : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // Paints the normal text first, then draws the line over it.
    void paintEvent(QPaintEvent* e) override
    {
        QPlainTextEdit::paintEvent(e);
        QPainter p(viewport());
        // The line sits LineWidth 'x' characters past the document margin. With a fixed-width font
        // that is exactly that many columns, and the content offset makes it move with horizontal
        // scrolling.
        const qreal x = contentOffset().x() + document()->documentMargin() +
                        fontMetrics().horizontalAdvance(QString(LineWidth, u'x'));
        p.setPen(QColor(0xC0, 0xC0, 0xC0));
        p.drawLine(QPointF(x, 0), QPointF(x, viewport()->height()));
    }

    // Pasted and dropped data is taken as plain text only, read once: Qt's own handling of every format crashed on
    // a clipboard whose owner had ended, and a node's text is plain text in any case.
    bool canInsertFromMimeData(const QMimeData* source) const override { return source && source->hasText(); }
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!source)
            return;
        // The text is read once; empty data inserts nothing and leaves the selection as it was.
        const QString text = source->text();
        if (!text.isEmpty())
            textCursor().insertText(text);
    }
};

// HTML colouring: tags, attribute names and values, entities and comments. State 1: inside a comment.
class THTMLHighlighter : public QSyntaxHighlighter {
public:
    explicit THTMLHighlighter(QObject* parent) : QSyntaxHighlighter(parent)
    {
        FTag.setForeground(QColor(0x00, 0x00, 0x80));
        FTag.setFontWeight(QFont::Bold);
        FAttr.setForeground(QColor(0x80, 0x00, 0x00));
        FValue.setForeground(QColor(0x00, 0x00, 0xFF));
        FEntity.setForeground(QColor(0x80, 0x00, 0x80));
        FComment.setForeground(QColor(0x00, 0x80, 0x00));
        FComment.setFontItalic(true);
    }

protected:
    // Each block is one line, and the block state carries an open comment over to the next line.
    void highlightBlock(const QString& text) override
    {
        const int n = int(text.size());
        int i = 0;
        setCurrentBlockState(0);
        // A line after one that left a comment open starts inside that comment.
        if (previousBlockState() == 1)
            i = comment(text, 0);
        while (i < n) {
            // The comment test must come before the '<' test, because "<!--" also starts with '<'.
            if (text.mid(i, 4) == u"<!--") {
                i = comment(text, i);
            } else if (text[i] == u'<') {
                i = tag(text, i);
            } else if (text[i] == u'&') {
                const int end = int(text.indexOf(u';', i));
                // An entity needs a ';' within ten characters and no space before it. "&amp;" has
                // its ';' 4 characters on and colours 5 characters, "& x;" is skipped for its
                // space, and a lone "&" with no ';' finds -1 and is skipped.
                if (end > i && end - i <= 10 && !text.mid(i, end - i).contains(u' ')) {
                    setFormat(i, end - i + 1, FEntity);
                    i = end + 1;
                } else {
                    ++i;
                }
            } else {
                ++i;
            }
        }
    }

private:
    int comment(const QString& text, int from)
    {
        // An unclosed comment is coloured to the end of the line, with state 1 so the next line
        // continues it.
        const int end = int(text.indexOf(QStringLiteral("-->"), from));
        if (end < 0) {
            setFormat(from, int(text.size()) - from, FComment);
            setCurrentBlockState(1);
            return int(text.size());
        }
        // For "<!-- a -->" from 0, "-->" is found at 7, so 10 characters are coloured and scanning
        // resumes at 10.
        setFormat(from, end + 3 - from, FComment);
        return end + 3;
    }

    int tag(const QString& text, int from)
    {
        const int n = int(text.size());
        int i = from + 1;
        // The tag name runs to the first '>' or blank: in <a href="x">, only "<a" takes the tag
        // format.
        while (i < n && text[i] != u'>' && !text[i].isSpace())
            ++i;
        setFormat(from, i - from, FTag);
        while (i < n && text[i] != u'>') {
            if (text[i] == u'"' || text[i] == u'\'') {
                const QChar q = text[i];
                int end = int(text.indexOf(q, i + 1));
                // A quote with no closing partner is coloured to the end of the line, which also
                // ends the loop.
                end = end < 0 ? n - 1 : end;
                setFormat(i, end - i + 1, FValue);
                i = end + 1;
            } else if (text[i].isLetter()) {
                const int start = i;
                // After the first letter, attribute names may hold digits and hyphens, such as
                // "data-id".
                while (i < n && (text[i].isLetterOrNumber() || text[i] == u'-'))
                    ++i;
                setFormat(start, i - start, FAttr);
            } else {
                ++i;
            }
        }
        // A closing '>' takes the tag format. A tag not closed on this line stops at the line end,
        // and no state carries it to the next line.
        if (i < n) {
            setFormat(i, 1, FTag);
            ++i;
        }
        return i;
    }

    QTextCharFormat FTag, FAttr, FValue, FEntity, FComment;
};

// Small pictures for the buttons without captions.
QIcon lineIcon(QChar token)
{
    // The icon is five strokes, 3 pixels apart, on a transparent 16 by 16 picture.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    const int widths[] = {14, 9, 14, 11, 14};
    for (int row = 0; row < 5; ++row) {
        const int w = token == u'J' && row < 4 ? 14 : widths[row];
        // 'C' centres each stroke, 'R' aligns it right, and any other token aligns it left. For
        // row 1, 9 wide: 'C' starts at 1+5/2=3 and 'R' at 15-9=6. 'J' draws the first four rows
        // full width.
        const int x = token == u'C' ? 1 + (14 - w) / 2 : token == u'R' ? 15 - w : 1;
        p.drawLine(x, 2 + row * 3, x + w - 1, 2 + row * 3);
    }
    return QIcon(pm);
}

QIcon anchorIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(0, 0, 0xC0), 2));
    p.drawEllipse(QRectF(1.5, 5.5, 7, 5));
    p.drawEllipse(QRectF(7.5, 5.5, 7, 5));
    return QIcon(pm);
}

QIcon pictureIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(QColor(0xE0, 0xF0, 0xFF));
    p.drawRect(1, 2, 13, 11);
    p.setBrush(QColor(0x20, 0x90, 0x20));
    const QPoint hills[] = {{2, 12}, {6, 6}, {9, 10}, {11, 8}, {14, 12}};
    p.drawPolygon(hills, 5);
    return QIcon(pm);
}

// The editor font when none is stored or the stored one is not installed: Courier New where it exists,
// otherwise the nearest monospaced font (the display makes the same choice).
QString fallbackEditorFont()
{
    // The first installed family in this order wins; with none installed, the system's fixed-pitch
    // font is used.
    for (const char* family : {"Courier New", "Source Code Pro", "DejaVu Sans Mono", "Liberation Mono"})
        if (QFontDatabase::hasFamily(QLatin1String(family)))
            return QLatin1String(family);
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

} // namespace

QFont StoredEditorFont()
{
    // The stored one (when installed), size 10.
    QString family = INI().ReadString(ConfigSection, EditorFontKey, QStringLiteral("COURIER NEW"));
    if (!QFontDatabase::hasFamily(family))
        family = fallbackEditorFont();
    // The size is always 10, whatever was stored with the family.
    QFont font(family, 10);
    // With the Monospace hint, a substituted font is still fixed-width, which the column line and
    // re-flow rely on.
    font.setStyleHint(QFont::Monospace);
    return font;
}

// The text engine's view of the editing area. The engine counts CR LF as two characters; the widget keeps one
// character per line break, so offsets are translated both ways. Writing the text back replaces only the part
// that changed, in one edit block: the widget's undo takes each operation back as one step.
class TMemoBinding : public TEditorInterface {
public:
    TMemoBinding(QPlainTextEdit* memo, std::function<void()> changed) : FMemo(memo), FChanged(std::move(changed)) {}

    bool Writing = false; // the widget's own change signal is ignored while the engine writes

    QString Text() const override
    {
        const QTextDocument* doc = FMemo->document();
        // A document with only one empty block gives an empty string, not a lone CR LF.
        if (doc->blockCount() == 1 && doc->firstBlock().length() <= 1)
            return QString();
        QString r;
        r.reserve(doc->characterCount() + doc->blockCount());
        // Every line, the last one too, is followed by CR LF: the lines "a" and "b" give
        // "a\r\nb\r\n".
        for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
            r += b.text();
            r += CRLF;
        }
        return r;
    }

    void SetText(const QString& text) override
    {
        // The engine's text is brought into the widget's form, lines joined by single '\n', to
        // compare with what the widget holds.
        const QString now = SplitTextLines(text).join(u'\n');
        const QString old = widgetText();
        const qsizetype common = std::min(now.size(), old.size());
        qsizetype pre = 0;
        // This finds the common prefix. The suffix scan below stops where it would overlap the
        // prefix. For old "abcXdef" and new "abcYYdef", pre is 3 and post is 3, so only "X" at 3
        // is replaced by "YY".
        while (pre < common && now[pre] == old[pre])
            ++pre;
        qsizetype post = 0;
        while (post < common - pre && now[now.size() - 1 - post] == old[old.size() - 1 - post])
            ++post;
        // When the texts are equal, nothing is edited, so no undo step or change signal is made.
        if (pre == old.size() && pre == now.size())
            return;
        // While Writing is set, MemoTextChanged skips the per-change preview.
        Writing = true;
        QTextCursor c(FMemo->document());
        // One edit block makes the whole write a single undo step.
        c.beginEditBlock();
        c.setPosition(int(pre));
        c.setPosition(int(old.size() - post), QTextCursor::KeepAnchor);
        c.insertText(now.mid(pre, now.size() - pre - post));
        c.endEditBlock();
        Writing = false;
    }

    // Engine offsets count two characters per line break and the widget counts one, so fromWidget
    // adds the block number. Widget position 5 in the third block is engine offset 7.
    int SelStart() const override { return fromWidget(FMemo->textCursor().selectionStart()); }
    int SelLength() const override
    {
        const QTextCursor c = FMemo->textCursor();
        return fromWidget(c.selectionEnd()) - fromWidget(c.selectionStart());
    }
    int CaretPos() const { return fromWidget(FMemo->textCursor().position()); }
    int CaretLine() const override { return FMemo->textCursor().blockNumber(); }
    // With wrapping off, the vertical scroll bar of a plain-text editor counts lines, so its value
    // is the top line.
    int TopLine() const override { return FMemo->verticalScrollBar()->value(); }
    void SetTopLine(int line) override { FMemo->verticalScrollBar()->setValue(line); }

    void Select(int start, int length) override
    {
        QTextCursor c(FMemo->document());
        c.setPosition(toWidget(start));
        c.setPosition(toWidget(start + length), QTextCursor::KeepAnchor);
        FMemo->setTextCursor(c);
    }
    void Changed() override { FChanged(); }
    void SetFocus() override { FMemo->setFocus(); }

private:
    QString widgetText() const
    {
        QString r;
        for (QTextBlock b = FMemo->document()->firstBlock(); b.isValid(); b = b.next()) {
            if (b.blockNumber() > 0)
                r += u'\n';
            r += b.text();
        }
        return r;
    }
    // Adds one character for each line break before pos.
    int fromWidget(int pos) const { return pos + FMemo->document()->findBlock(pos).blockNumber(); }
    int toWidget(int offset) const
    {
        // Walks the lines, keeping in line the engine offset where the current block starts; len
        // excludes the block's terminator.
        int line = 0; // engine offset of the current line
        QTextBlock b = FMemo->document()->firstBlock();
        for (; b.isValid(); b = b.next()) {
            const int len = b.length() - 1;
            if (offset <= line + len)
                return b.position() + std::max(0, offset - line);
            // An offset between the CR and the LF maps to the end of its line, and one past the
            // last line maps to the end of the text. For lines "ab" and "cd", engine offset 3 maps
            // to widget 2, and offset 5 maps to widget 4.
            if (offset < line + len + 2 || !b.next().isValid())
                return b.position() + len; // inside the line break, or past the end
            line += len + 2;
        }
        return 0;
    }

    QPlainTextEdit* FMemo;
    std::function<void()> FChanged;
};

TViewForm::TViewForm(QWidget* parent) : QDialog(parent)
{
    if (!ViewForm)
        ViewForm = this;
    setObjectName(QStringLiteral("ViewForm"));
    setWindowTitle(QStringLiteral("Edit Node"));
    // By default the advanced mode is the main form's; the member can be replaced.
    AdvancedMode = [] { return TMainForm::AdvancedMode(); };
    {
        // The windowing layer's beep, unless someone (a test) has set one already.
        TBeepHandler old = SetBeepHandler({});
        SetBeepHandler(old ? old : [] { QApplication::beep(); });
    }

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    main->setSpacing(4);

    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto* top = new QVBoxLayout(TopPanel);
    top->setContentsMargins(0, 0, 0, 0);
    auto* names = new QHBoxLayout;
    auto addLabelled = [&](const QString& caption, QWidget* w, int stretch) {
        auto* l = new QLabel(caption, TopPanel);
        l->setBuddy(w);
        names->addWidget(l);
        names->addWidget(w, stretch);
    };
    NodeName = new QLineEdit(TopPanel);
    NodeName->setObjectName(QStringLiteral("NodeName"));
    NodeName->installEventFilter(this);
    addLabelled(QStringLiteral("Name"), NodeName, 2);
    auto makeList = [&](const char* name, const QString& caption) {
        auto* c = new QComboBox(TopPanel);
        c->setObjectName(QLatin1String(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMaxVisibleItems(20);
        c->setMinimumContentsLength(12);
        addLabelled(caption, c, 3);
        return c;
    };
    NextNode = makeList("NextNode", QStringLiteral("Next Node"));
    PrevNode = makeList("PrevNode", QStringLiteral("Prev Node"));
    TocNode = makeList("TocNode", QStringLiteral("TOC Node"));
    top->addLayout(names);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    auto makeBtn = [&](const char* name, const QString& caption, const QString& hint) {
        auto* b = new QPushButton(caption, TopPanel);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setFocusPolicy(Qt::NoFocus); // the editing area keeps the focus and its selection
        b->setAutoDefault(false);
        b->setFixedSize(28, 26);
        buttons->addWidget(b);
        return b;
    };
    BoldBtn = makeBtn("BoldBtn", QStringLiteral("B"), QStringLiteral("Surround marked text with BOLD markings"));
    QFont bold = BoldBtn->font();
    bold.setBold(true);
    BoldBtn->setFont(bold);
    ItalicsBtn =
        makeBtn("ItalicsBtn", QStringLiteral("I"), QStringLiteral("Surround marked text with ITALICS markings"));
    QFont italic = ItalicsBtn->font();
    italic.setItalic(true);
    ItalicsBtn->setFont(italic);
    buttons->addSpacing(6);
    CenterBtn =
        makeBtn("CenterBtn", QString(), QStringLiteral("Tag the marked lines (or current line) with CENTER attribute"));
    CenterBtn->setIcon(lineIcon(u'C'));
    FullJustBtn = makeBtn("FullJustBtn", QString(),
                          QStringLiteral("Tag the marked lines (or current line) with FULL JUSTIFICATION attribute"));
    FullJustBtn->setIcon(lineIcon(u'J'));
    RightJustBtn = makeBtn("RightJustBtn", QString(),
                           QStringLiteral("Tag the marked lines (or current line) with RIGHT JUSTIFICATION attribute"));
    RightJustBtn->setIcon(lineIcon(u'R'));
    buttons->addSpacing(6);
    AnchorBtn =
        makeBtn("AnchorBtn", QString(), QStringLiteral("Make the marked text an ANCHOR (link) to another node"));
    AnchorBtn->setIcon(anchorIcon());
    buttons->addSpacing(6);
    QPushButton** headers[] = {&Header1Btn, &Header2Btn, &Header3Btn, &Header4Btn};
    for (int tag = 1; tag <= 4; ++tag) {
        // The buttons get the object names Header1Btn to Header4Btn and the captions 1 to 4, and
        // carry their level in the "Tag" property.
        QPushButton* b = makeBtn(QStringLiteral("Header%1Btn").arg(tag).toLatin1().constData(), QString::number(tag),
                                 QStringLiteral("Tag the marked lines (or current line) with H%1 attribute").arg(tag));
        b->setProperty("Tag", tag);
        *headers[tag - 1] = b;
        connect(b, &QPushButton::clicked, this, [this, tag] { HeaderBtnClick(tag); });
    }
    buttons->addSpacing(6);
    ReFlowBtn = makeBtn("ReFlowBtn", QStringLiteral("F"), QStringLiteral("Re-Flow Paragraph"));
    GraphBtn = makeBtn("GraphBtn", QStringLiteral("G"), QStringLiteral("Graphics"));
    PictureBtn = makeBtn("PictureBtn", QString(), QStringLiteral("Insert a PICTURE at the current line"));
    PictureBtn->setIcon(pictureIcon());
    buttons->addStretch(1);
    top->addLayout(buttons);
    main->addWidget(TopPanel);

    connect(BoldBtn, &QPushButton::clicked, this, [this] { Mark(u'B'); });
    connect(ItalicsBtn, &QPushButton::clicked, this, [this] { Mark(u'I'); });
    connect(CenterBtn, &QPushButton::clicked, this, [this] { Justify(u'C'); });
    connect(FullJustBtn, &QPushButton::clicked, this, [this] { Justify(u'J'); });
    connect(RightJustBtn, &QPushButton::clicked, this, [this] { Justify(u'R'); });
    connect(AnchorBtn, &QPushButton::clicked, this, [this] { Anchor(); });
    connect(ReFlowBtn, &QPushButton::clicked, this, [this] { Wrap(); });
    connect(GraphBtn, &QPushButton::clicked, this, [this] { GraphBtnClick(); });
    connect(PictureBtn, &QPushButton::clicked, this, [this] { InsertImage(); });

    Memo = new TMemo(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setAccessibleName(QStringLiteral("Node text"));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setTabChangesFocus(false);
    Memo->installEventFilter(this);
    Memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo, &QWidget::customContextMenuRequested, this, &TViewForm::PopupMenuOpen);
    main->addWidget(Memo, 1);
    // The binding runs MemoChange whenever the engine reports a change.
    FBinding = std::make_unique<TMemoBinding>(Memo, [this] { MemoChange(); });
    // A single empty line matches the one empty block of a new document.
    FLines = QStringList{QString()};
    // FLines follows each edit from contentsChange, so CurrentLines never has to ask every block
    // for its text.
    connect(Memo->document(), &QTextDocument::contentsChange, this, &TViewForm::MemoContentsChange);
    connect(Memo, &QPlainTextEdit::textChanged, this, &TViewForm::MemoTextChanged);
    // The highlighter starts with no document; Run attaches it only for HTML.
    FHighlighter = new THTMLHighlighter(this);

    auto* bottom = new QHBoxLayout;
    Label5 = new QLabel(QStringLiteral("Editor Font:"), this);
    FontSelector = new QFontComboBox(this);
    FontSelector->setObjectName(QStringLiteral("FontSelector"));
    Label5->setBuddy(FontSelector);
    bottom->addWidget(Label5);
    bottom->addWidget(FontSelector);
    bottom->addStretch(1);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    OkBtn = new QPushButton(QStringLiteral("&OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    bottom->addWidget(CancelBtn);
    bottom->addWidget(OkBtn);
    main->addLayout(bottom);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);

    Timer = new QTimer(this);
    // Every 200 ms TimerTick enables the buttons for the current selection; the timer runs only
    // while Run's dialog is open.
    Timer->setInterval(200);
    connect(Timer, &QTimer::timeout, this, &TViewForm::TimerTick);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { GiveMnemonics(PopupMenu->actions()); });
    auto addItem = [this](const QString& caption, int key, const QString& shortcut) {
        QAction* a = PopupMenu->addAction(caption);
        a->setShortcut(QKeySequence(shortcut));
        a->setShortcutContext(Qt::WidgetShortcut); // shown in the menu; the keys themselves go through MemoKeyDown
        connect(a, &QAction::triggered, this, [this, key] { MemoKeyDown(key); });
        return a;
    };
    AnchorItem = addItem(QStringLiteral("Create Anchor (Link)"), Qt::Key_A, QStringLiteral("Ctrl+A"));
    BoldItem = addItem(QStringLiteral("Mark Bold"), Qt::Key_B, QStringLiteral("Ctrl+B"));
    ItalicsItem = addItem(QStringLiteral("Mark Italics"), Qt::Key_I, QStringLiteral("Ctrl+I"));
    CenterItem = addItem(QStringLiteral("Mark Center"), Qt::Key_T, QStringLiteral("Ctrl+T"));
    RightJustifyItem = addItem(QStringLiteral("Mark Right Justify"), Qt::Key_R, QStringLiteral("Ctrl+R"));
    FullJustifyItem = addItem(QStringLiteral("Mark Full Justify"), Qt::Key_J, QStringLiteral("Ctrl+J"));
    InsertPictureItem = addItem(QStringLiteral("Insert Picture"), Qt::Key_P, QStringLiteral("Ctrl+P"));
    QAction** headerItems[] = {&Header1Item, &Header2Item, &Header3Item, &Header4Item};
    for (int tag = 1; tag <= 4; ++tag) {
        const QString caption = QStringLiteral("Mark Header %1").arg(tag);
        // As Ctrl plus the last character of the caption.
        *headerItems[tag - 1] =
            addItem(caption, Qt::Key_0 + caption.back().digitValue(), QStringLiteral("Ctrl+%1").arg(tag));
    }
    GraphItem = addItem(QStringLiteral("Insert graphics character"), Qt::Key_G, QStringLiteral("Ctrl+G"));
    WrapItem = addItem(QStringLiteral("Wrap (Reflow)"), Qt::Key_W, QStringLiteral("Ctrl+W"));

    GraphForm = new TGraphForm(this);

    const QFont font = StoredEditorFont();
    Memo->setFont(font);
    {
        // The blocker keeps this first setting from running FontSelectorChange, which would write
        // the store and preview. The change signal is connected only afterwards.
        const QSignalBlocker block(FontSelector);
        FontSelector->setCurrentFont(font);
    }
    connect(FontSelector, &QFontComboBox::currentFontChanged, this, &TViewForm::FontSelectorChange);
    // Passing false means no preview here; no change callback is set yet in any case.
    ApplyFont(false);

    resize(820, 560);
    CommonFormCreate(this);
}

TViewForm::~TViewForm()
{
    CommonFormDestroy(this);
    if (ViewForm == this)
        ViewForm = nullptr;
}

QString TViewForm::Execute(TNode* n, TChangeCallback onChange)
{
    if (!n)
        return QString();
    // The node is trimmed first, then its command lines and text lines are joined into one text
    // for Run.
    n->Trim();
    return Run(JoinTextLines(n->CMDs + n->Text), false, n->Document, std::move(onChange), n->NextNode, n->PrevNode,
               n->TOCNode);
}

QString TViewForm::Execute(const QString& s, bool isHTML, TDocument* doc, TChangeCallback onChange)
{
    return Run(s, isHTML, doc, std::move(onChange), QString(), QString(), QString());
}

void TViewForm::SetPicturePicker(std::function<QString(TDocument*)> picker)
{
    FPicturePicker = std::move(picker);
}

QString TViewForm::Run(const QString& s, bool isHTML, TDocument* doc, TChangeCallback onChange, const QString& next,
                       const QString& prev, const QString& toc)
{
    // The callback is cleared while the window is filled, so the filling does not preview through
    // the previous caller's callback. It is set again once the text is in place.
    FOnChange = nullptr;
    FPreviewPending = false;
    FPreviewTime = 0;
    FDocument = doc;
    FIsHTML = isHTML;
    // A null document detaches the highlighter, so a node's text shows without HTML colours.
    FHighlighter->setDocument(isHTML ? Memo->document() : nullptr);
    TopPanel->setVisible(!isHTML);

    const TNodeText t = SplitNodeText(s, isHTML);
    setWindowTitle(isHTML ? QStringLiteral("Edit HTML Source") : QStringLiteral("Edit Node \u2014 %1").arg(t.Name));
    NodeName->clear();
    if (!isHTML) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QStringList entries = LinkEntries(doc);
        // Each list first selects the link passed in, or the first entry when that link is not
        // among them.
        Fill(NextNode, entries, next);
        Fill(PrevNode, entries, prev);
        Fill(TocNode, entries, toc);
        QApplication::restoreOverrideCursor();
        NodeName->setText(t.Name);
        // A link written in the node's own text replaces the one passed in.
        if (t.Next)
            SetValue(NextNode, *t.Next);
        if (t.Prev)
            SetValue(PrevNode, *t.Prev);
        if (t.TOC)
            SetValue(TocNode, *t.TOC);
    }
    // FFilling makes MemoContentsChange skip the replacement of the whole text; FLines is set just
    // below.
    FFilling = true;
    Memo->setPlainText(t.Lines.join(u'\n')); // also starts a fresh undo history
    FFilling = false;
    // The editing area holds the lines given, one block each, unless a line holds a character that starts a
    // block of its own (or ends in CR, which joins the line break).
    const QTextDocument* memoText = Memo->document();
    // When the document has exactly one block per given line, at least one for no lines, and no
    // line ends in CR, the given lines are taken as they are. Two lines giving two blocks are
    // taken directly; a line "x\r" makes the lines be read back from the document.
    if (memoText->blockCount() == std::max(qsizetype(1), t.Lines.size()) &&
        std::none_of(t.Lines.begin(), t.Lines.end(), [](const QString& l) { return l.endsWith(u'\r'); }))
        FLines = t.Lines.isEmpty() ? QStringList{QString()} : t.Lines;
    else
        FLines = memoText->toRawText().split(QChar::ParagraphSeparator);
    if (isHTML)
        FHighlighter->rehighlight(); // at once, not after the window shows
    Memo->moveCursor(QTextCursor::Start);

    FOnChange = std::move(onChange);
    Memo->setFocus();
    const bool advanced = AdvancedMode && AdvancedMode();
    PictureBtn->setVisible(advanced);
    InsertPictureItem->setVisible(advanced);
    // Run once by hand, so the buttons are right before the first timer tick.
    TimerTick();
    // The result as first shown, kept for comparison with later text.
    FStartText = ResultText();
    // Beside the main window, so that the preview stays in sight (a remembered placement wins).
    PlaceBeside(this, parentWidget());
    Timer->start();
    const int result = exec();
    Timer->stop();
    // Cancel, Esc or closing without saving gives an empty string.
    if (result != QDialog::Accepted)
        return QString();
    return ResultText();
}

QString TViewForm::ResultText() const
{
    if (FIsHTML)
        return JoinTextLines(MemoLines());
    return NodeResultText(NodeName->text(), NextNode->currentText(), PrevNode->currentText(), TocNode->currentText(),
                          MemoLines());
}

bool TViewForm::MayClose()
{
    // Closing needs no question while done() is closing the window, when the window is hidden, or
    // when nothing changed.
    if (FDone || !isVisible() || !Changed())
        return true;
    const QString name = FIsHTML ? QStringLiteral("the HTML source") : TrimBlanks(NodeName->text()).toString();
    const QString question =
        QStringLiteral("Save changes to %1?").arg(name.isEmpty() ? QStringLiteral("the node") : name);
    switch (Ask(QStringLiteral("Tarnbrook"), question,
                {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("&Cancel")}, 2, 0)) {
    case 0:
        // Yes accepts, and so keeps the changes; false tells the caller not to close the window a
        // second time.
        accept();
        return false;
    case 1:
        return true;
    default:
        return false; // stays open with the changes
    }
}

void TViewForm::keyPressEvent(QKeyEvent* event)
{
    // Esc, alone or with Shift, is taken here and always accepted, so the base dialog never
    // rejects on its own without asking.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (MayClose())
            reject();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TViewForm::done(int result)
{
    // While done runs, FDone lets MayClose and closeEvent close the window without asking again.
    FDone = true;
    QDialog::done(result);
    FDone = false;
}

void TViewForm::closeEvent(QCloseEvent* event)
{
    // The title-bar close asks about unsaved changes, unless done is the one closing the window.
    if (!FDone && !MayClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TViewForm::Fill(QComboBox* list, const QStringList& entries, const QString& value)
{
    const QSignalBlocker block(list);
    list->clear();
    list->addItems(entries);
    // The value is trimmed first; a link not in the entries selects entry 0.
    const int at = FindEntry(entries, TrimBlanks(value).toString());
    list->setCurrentIndex(at < 0 ? 0 : at);
}

void TViewForm::SetValue(QComboBox* list, const QString& value)
{
    const QSignalBlocker block(list);
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    const int at = FindEntry(entries, value);
    list->setCurrentIndex(at);
    // A value not among the entries leaves no current entry and an empty edit text.
    if (at < 0)
        list->setEditText(QString());
}

QString TViewForm::SelectedLink(const QComboBox* list) const
{
    // Typing into the list leaves its index on the last entry chosen; only an entry the text still equals counts.
    const int at = list->currentIndex();
    // Entry 0 never counts as a link. Choosing entry 3 and then typing one more character also
    // gives an empty link.
    return at > 0 && list->itemText(at) == list->currentText() ? list->itemText(at) : QString();
}

QStringList TViewForm::MemoLines() const
{
    // One pass over the raw text (blocks separated by the paragraph separator) is several times quicker than
    // asking every block for its text, and this runs on every keystroke.
    const QString raw = Memo->document()->toRawText();
    // An empty area gives no lines, where split would give one empty line.
    if (raw.isEmpty())
        return QStringList();
    return raw.split(QChar::ParagraphSeparator);
}

void TViewForm::MemoContentsChange(int position, int /*removed*/, int added)
{
    if (FFilling)
        return; // Run sets the lines itself
    // The blocks from the one holding position to the one holding position + added are new; the number of
    // blocks they replace follows from the change in the block count. Blocks outside are as they were.
    const QTextDocument* doc = Memo->document();
    const int last = doc->characterCount() - 1;
    const QTextBlock first = doc->findBlock(std::clamp(position, 0, last));
    const QTextBlock end = doc->findBlock(std::clamp(position + added, 0, last));
    const int from = first.blockNumber();
    const int count = end.blockNumber() - from + 1;
    const int replaced = count - (doc->blockCount() - int(FLines.size()));
    // The list is built again from the whole text when the change covers all blocks, or when the
    // counts cannot be matched to FLines.
    if (!first.isValid() || !end.isValid() || (from == 0 && count == doc->blockCount()) || replaced < 1 ||
        from + replaced > FLines.size()) {
        // The whole text, or a change these lines cannot follow: all of it again, in one pass over the raw text
        // (quicker than block by block).
        FLines = doc->toRawText().split(QChar::ParagraphSeparator);
        return;
    }
    // The length of FLines is adjusted at the changed place before the new blocks' texts are
    // copied in.
    if (replaced > count)
        FLines.remove(from + count, replaced - count);
    else if (replaced < count)
        FLines.insert(from + replaced, count - replaced, QString());
    QTextBlock b = first;
    for (int k = 0; k < count; ++k, b = b.next())
        FLines[from + k] = b.text();
}

QStringList TViewForm::CurrentLines() const
{
    // As MemoLines: an empty editing area has no lines.
    const QStringList lines = FLines.size() == 1 && FLines.front().isEmpty() ? QStringList() : FLines;
    if (FIsHTML)
        return lines;
    // For a node, the name and links are added to the lines. SelectedLink leaves out a link that
    // is only half typed.
    return ChangeLines(NodeName->text(), SelectedLink(NextNode), SelectedLink(PrevNode), SelectedLink(TocNode), lines);
}

void TViewForm::MemoChange()
{
    FPreviewPending = false;
    if (!FOnChange)
        return;
    // The preview is timed to decide how the next keystroke is handled.
    QElapsedTimer clock;
    clock.start();
    FOnChange(CurrentLines());
    FPreviewTime = clock.elapsed();
}

void TViewForm::MemoTextChanged()
{
    if (FBinding->Writing)
        return; // the operation runs the preview itself when it is done
    // While a preview takes longer than a frame (a big node), typing must not wait for one preview per key:
    // the keys already waiting are taken first and the page is drawn once for all of them.
    if (FPreviewTime <= 16) {
        MemoChange();
    } else if (!FPreviewPending) {
        FPreviewPending = true;
        QTimer::singleShot(0, this, [this] {
            if (FPreviewPending)
                MemoChange();
        });
    }
}

bool TViewForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only Ctrl keys, optionally on the keypad, and only in a node's text. A key is consumed
        // only when MemoKeyDown handles it, so Ctrl+C and the like reach the editor.
        if (watched == Memo && !FIsHTML && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
            MemoKeyDown(key->key()))
            return true;
        if (watched == NodeName && NodeNameKeyPress(key))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TViewForm::MemoKeyDown(int key)
{
    switch (key) {
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
        HeaderBtnClick(key - Qt::Key_0);
        break;
    case Qt::Key_A:
        Anchor();
        break;
    case Qt::Key_B:
        Mark(u'B');
        break;
    case Qt::Key_G:
        // Ctrl+G only beeps when the editor font lacks the block graphics.
        if (GraphBtn->isEnabled())
            GraphBtnClick();
        else
            SystemBeep();
        break;
    case Qt::Key_I:
        Mark(u'I');
        break;
    case Qt::Key_J:
        Justify(u'J');
        break;
    case Qt::Key_P:
        InsertImage();
        break;
    case Qt::Key_R:
        Justify(u'R');
        break;
    case Qt::Key_T:
        Justify(u'C');
        break;
    case Qt::Key_W:
        Wrap();
        break;
    default:
        return false;
    }
    return true;
}

bool TViewForm::NodeNameKeyPress(QKeyEvent* event)
{
    const QString text = event->text();
    // Keys without text, such as the arrows, go on unchanged.
    if (text.isEmpty())
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return false; // keys of the dialog and of editing, not characters
    default:
        break;
    }
    const QChar c = text[0];
    // "_" is how files write a space in a name: typed, it is the space.
    if (c == u'_') {
        // The selection is left out of the count because typing replaces it: 15 characters with 3
        // selected leave 12, so the space is allowed.
        if (NodeName->text().size() - NodeName->selectedText().size() >= 15)
            SystemBeep();
        else
            NodeName->insert(QStringLiteral(" "));
        return true;
    }
    // A character the name does not accept beeps and is swallowed.
    if (!NameCharAccepted(c)) {
        SystemBeep();
        return true;
    }
    // At most 15 characters are typed (a longer name from the file is shown whole).
    if (c.unicode() >= 32 && NodeName->text().size() - NodeName->selectedText().size() >= 15) {
        SystemBeep();
        return true;
    }
    return false;
}

void TViewForm::TimerTick()
{
    // Bold, italics and anchor need a selection; justification always works. The picture button is
    // enabled only while it is shown.
    const bool selected = Memo->textCursor().hasSelection();
    BoldBtn->setEnabled(selected);
    ItalicsBtn->setEnabled(selected);
    AnchorBtn->setEnabled(selected);
    CenterBtn->setEnabled(true);
    FullJustBtn->setEnabled(true);
    RightJustBtn->setEnabled(true);
    PictureBtn->setEnabled(!PictureBtn->isHidden());
}

void TViewForm::PopupMenuOpen(const QPoint& pos)
{
    if (FIsHTML)
        return;
    // Only the caption changes; the item still runs MemoKeyDown with Qt::Key_A.
    AnchorItem->setText(Memo->textCursor().hasSelection() ? QStringLiteral("Create Anchor (Link)")
                                                          : QStringLiteral("Select All"));
    PopupMenu->popup(Memo->viewport()->mapToGlobal(pos));
}

void TViewForm::HeaderBtnClick(int tag)
{
    // A new engine is made over the binding for each operation, so no engine state carries from
    // one operation to the next.
    TTextEngine(*FBinding).HeaderBtnClick(tag);
}

void TViewForm::Justify(QChar token)
{
    TTextEngine(*FBinding).Justify(token);
}

void TViewForm::Mark(QChar token)
{
    TTextEngine(*FBinding).Mark(token);
}

void TViewForm::Wrap()
{
    TTextEngine(*FBinding).Wrap();
}

void TViewForm::Anchor()
{
    TAnchorPrompts prompts;
    prompts.AskButtons = [](const QString& caption, const QString& message, const QStringList& buttons) {
        return Ask(caption, message, buttons, int(buttons.size()) - 1, 0);
    };
    prompts.AskList = [](const QString& caption, const QString& prompt, QString& value, const QStringList& values) {
        return Ask(caption, prompt, value, csDropDownList, {}, values);
    };
    prompts.Refused = [](const QString& message) { ErrorMsg(message); };
    TTextEngine engine(*FBinding);
    // With a document the anchor can point at its nodes; without one, the engine gets an empty
    // list.
    if (FDocument)
        engine.Anchor(*FDocument, prompts);
    else
        engine.Anchor(QStringList(), prompts);
}

void TViewForm::GraphBtnClick()
{
    // Glyph 129 of the block graphics stands in for the whole set: a font without it cannot show
    // the chart's characters.
    if (!FontHasGlyph(Memo->font(), BlockGraphic(129))) {
        ErrorMsg(QStringLiteral("The selected font in the editor does not support displaying graph characters"));
        return;
    }
    // The chart opens below the button, at the global position of its bottom-left corner.
    const QPoint at = GraphBtn->mapToGlobal(QPoint(0, GraphBtn->height()));
    const int code = GraphForm->Execute(at.x(), at.y());
    // A code of 0 means nothing was chosen.
    if (code == 0)
        return;
    Memo->textCursor().insertText(QString(BlockGraphic(code))); // the caret moves one column on; the preview follows
    Memo->setFocus();
}

void TViewForm::InsertImage()
{
    // Beeps unless advanced mode is on, there is a document with BLOBs, and a picker is set.
    if (!(AdvancedMode && AdvancedMode()) || !FDocument || !FDocument->HasBLOBs() || !FPicturePicker) {
        SystemBeep();
        return;
    }
    const QString name = FPicturePicker(FDocument);
    if (name.isEmpty())
        return;
    int lineStart = 0;
    // The whole text is written back through the binding, which edits only the part that changed.
    // lineStart receives the new line's offset, where the caret is moved.
    FBinding->SetText(InsertPictureLine(FBinding->Text(), FBinding->CaretPos(), name, lineStart));
    TTextEngine(*FBinding).MoveTo(lineStart, 0);
}

void TViewForm::FontSelectorChange(const QFont& font)
{
    // The size is always 10, whatever size the combo's font has.
    QFont f(font.family(), 10);
    // A font without the block graphics is refused while the text uses them. The selector goes
    // back to the editor's font with its signal blocked, so this handler does not run again.
    if (HasBlockGraphics(Memo->toPlainText()) && !FontHasGlyph(f, BlockGraphic(129))) {
        {
            const QSignalBlocker block(FontSelector);
            FontSelector->setCurrentFont(Memo->font());
        }
        ErrorMsg(
            QStringLiteral("The selected font does not support the graphical characters used in the current node!"));
        return;
    }
    Memo->setFont(f);
    // The family is stored only once the font is accepted.
    INI().WriteString(ConfigSection, EditorFontKey, f.family());
    ApplyFont(true);
}

void TViewForm::ApplyFont(bool userChange)
{
    const bool graphics = FontHasGlyph(Memo->font(), BlockGraphic(129));
    GraphBtn->setEnabled(graphics);
    GraphItem->setEnabled(graphics);
    // The page shares the editor font when the parent is the main form and it has a page.
    if (auto* main = qobject_cast<TMainForm*>(parentWidget()); main && main->Page()) {
        main->Page()->SetPageFont(Memo->font());
    }
    emit EditorFontChanged(Memo->font());
    Memo->viewport()->update();
    // A change by the user previews at once; the construction call does not.
    if (userChange)
        MemoChange();
}
