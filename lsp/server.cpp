/*
 * Answers Language Server Protocol messages about Guide files. Handle checks each JSON-RPC message
 * and passes it to Request (with an id, answered through Reply or Error) or to Notification (no
 * id, failures shown with window/showMessage). Open documents live in FDocs by URI, each a
 * TGuideText kept in step by didOpen and didChange; changed URIs gather in FDirty until Flush
 * publishes their diagnostics. The feature requests read positions with ReadPos and turn
 * TGuideText's queries into JSON ranges. RunStdio runs it all over standard input and output with
 * TMessageReader and Frame.
 */
#include "lsp/server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

#include "core/charset.h"
#include "core/search.h"
#include "editor/editorinterface.h"
#include "editor/textengine.h"
#include "lsp/messagereader.h"

namespace lsp {

namespace {

QJsonObject Pos(int line, int col)
{
    return QJsonObject{{"line", line}, {"character", col}};
}

QJsonObject Range(int line, int from, int to)
{
    return QJsonObject{{"start", Pos(line, from)}, {"end", Pos(line, to)}};
}

QJsonObject Range(int l1, int c1, int l2, int c2)
{
    return QJsonObject{{"start", Pos(l1, c1)}, {"end", Pos(l2, c2)}};
}

// Both fields must be JSON numbers; a missing or non-numeric one is an InvalidParams error,
// answered for a request and shown for a notification.
TPos ReadPos(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    if (!o.value("line").isDouble() || !o.value("character").isDouble())
        throw TRequestError{InvalidParams, QStringLiteral("a position needs \"line\" and \"character\"")};
    return {o.value("line").toInt(), o.value("character").toInt()};
}

QJsonObject TextEdit(int line, int from, int to, const QString& text)
{
    return QJsonObject{{"range", Range(line, from, to)}, {"newText", text}};
}

// Only file: URIs give a file name; any other scheme gives an empty one.
QString LocalFile(const QString& uri)
{
    const QUrl url(uri);
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// Lines starting "@{" (an inline code) or "@@" are no directive lines.
bool IsDirectiveLine(const QString& s)
{
    return s.size() > 1 && s[0] == u'@' && s[1] != u'{' && s[1] != u'@';
}

// Where a finding's range lies on its line: the quoted name it mentions, the directive it names, or the line.
QJsonObject FindingRange(const TGuideText& text, const TFinding& f)
{
    // A finding of no line is shown on the first line as an empty range at column 0.
    if (f.Line < 0)
        return Range(0, 0, 0);
    const QString line = text.Line(f.Line);
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    static const QRegularExpression token(QStringLiteral("token: (\\S+)"));
    const auto found = [&](const QString& what) -> std::optional<QJsonObject> {
        // The search ignores case and takes the first occurrence on the line; an empty text never
        // matches.
        const qsizetype at = line.indexOf(what, 0, Qt::CaseInsensitive);
        if (what.isEmpty() || at < 0)
            return std::nullopt;
        return Range(f.Line, int(at), int(at + what.size()));
    };
    // A message holding "token: X" marks the directive @X on the line, e.g. "token: FOO" marks
    // "@FOO".
    if (const auto m = token.match(f.Message); m.hasMatch())
        if (auto r = found(QLatin1Char('@') + m.captured(1)))
            return *r;
    if (const auto m = quoted.match(f.Message); m.hasMatch()) {
        if (auto r = found(m.captured(1)))
            return *r;
        // The message may quote a name with spaces where the line writes underscores, so the
        // written form is tried next.
        if (auto r = found(TGuideText::Written(m.captured(1))))
            return *r;
    }
    // Otherwise the range runs from the first non-blank column to the line's end; an all-blank
    // line is covered from column 0.
    int from = 0;
    while (from < line.size() && IsBlank(line[from]))
        ++from;
    return Range(f.Line, from < line.size() ? from : 0, int(line.size()));
}

const QStringList HeaderDirectives{"TITLE", "AUTHOR", "VERSION", "COPYRIGHT", "BUILD", "DATE", "INDEX", "REM", "NODE"};
const QStringList NodeDirectives{"NODE", "NEXT", "PREV", "TOC", "IMAGE", "CODE", "ENDCODE", "DATA"};
// Codes and CodeDetails pair by index, 13 each; Completion reads both with the same i, and the
// token types below follow the legend sent by Initialize.
const QStringList Codes{"h1", "h2", "h3", "h4", "b", "ub", "i", "ui", "x", "ux", "c", "r", "j"};
const QStringList CodeDetails{"heading 1",        "heading 2",         "heading 3",    "heading 4",
                              "bold on",          "bold off",          "italic on",    "italic off",
                              "Spectrum font on", "Spectrum font off", "centred line", "right-aligned line",
                              "justified line"};

// Semantic token types, in the legend's order.
enum TTokenType { TokDirective, TokCode, TokName, TokHeading };

} // namespace

TServer::TServer(TSend send) : FSend(std::move(send)) {}

// FSend gets the bare JSON; in RunStdio it adds the Content-Length frame and writes it out.
void TServer::Reply(const QJsonValue& id, const QJsonValue& result)
{
    FSend(
        QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}).toJson(QJsonDocument::Compact));
}

void TServer::Error(const QJsonValue& id, int code, const QString& message)
{
    FSend(QJsonDocument(
              QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"error", QJsonObject{{"code", code}, {"message", message}}}})
              .toJson(QJsonDocument::Compact));
}

void TServer::Notify(const QString& method, const QJsonObject& params)
{
    FSend(QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}})
              .toJson(QJsonDocument::Compact));
}

// Type 1 is the protocol's Error message type.
void TServer::ShowError(const QString& message)
{
    Notify("window/showMessage", QJsonObject{{"type", 1}, {"message", message}});
}

// A dropped message was never read, so there is no id to answer and the error goes out with a null
// id.
void TServer::FramingError(const QString& why)
{
    Error(QJsonValue::Null, InvalidRequest, QStringLiteral("Message dropped: ") + why);
}

void TServer::Handle(const QByteArray& body)
{
    // A body that is not JSON gets a ParseError with a null id, since its id cannot be read.
    QJsonParseError pe;
    const QJsonDocument json = QJsonDocument::fromJson(body, &pe);
    if (pe.error != QJsonParseError::NoError) {
        Error(QJsonValue::Null, ParseError,
              QStringLiteral("The message is not JSON (%1 at byte %2)").arg(pe.errorString()).arg(pe.offset));
        return;
    }
    const QJsonObject msg = json.object();
    const QJsonValue id = msg.value("id");
    const bool hasId = msg.contains("id");
    // object() of an array is empty, so isObject decides; an id must be a number, a string or
    // null.
    if (!json.isObject() || (hasId && !id.isDouble() && !id.isString() && !id.isNull())) {
        Error(QJsonValue::Null, InvalidRequest, QStringLiteral("The message is not a JSON-RPC request"));
        return;
    }
    // A message without a method string is either the client's response (id plus result or error)
    // or invalid.
    if (!msg.value("method").isString()) {
        if (hasId && (msg.contains("result") || msg.contains("error")))
            return; // the client's answer to a request of ours; the server sends none that wait for one
        Error(hasId ? id : QJsonValue::Null, InvalidRequest, QStringLiteral("The message has no method"));
        return;
    }
    const QString method = msg.value("method").toString();
    const QJsonValue p = msg.value("params");
    // params may be absent, an object, an array or null; the last three pass through toObject,
    // which gives arrays and null no fields. Bad params of a notification are dropped with no
    // answer, as none can be sent.
    if (!p.isUndefined() && !p.isObject() && !p.isArray() && !p.isNull()) {
        if (hasId)
            Error(id, InvalidParams, QStringLiteral("\"params\" must be an object"));
        return;
    }
    const QJsonObject params = p.toObject();
    // An id makes a request: TRequestError comes back with its own code and any other
    // std::exception as InternalError. A notification cannot be answered, so its failure is shown
    // to the user instead.
    if (hasId) {
        try {
            Request(id, method, params);
        } catch (const TRequestError& e) {
            Error(id, e.Code, e.Message);
        } catch (const std::exception& e) {
            Error(id, InternalError, QString::fromUtf8(e.what()));
        }
    } else {
        try {
            Notification(method, params);
        } catch (const TRequestError& e) {
            ShowError(e.Message);
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
        }
    }
}

TServer::TDoc* TServer::Doc(const QJsonObject& params)
{
    // A URI never opened, closed or dropped for its size throws InvalidParams, so callers use the
    // returned pointer without a test.
    const QString uri = params.value("textDocument").toObject().value("uri").toString();
    auto it = FDocs.find(uri);
    if (it == FDocs.end())
        throw TRequestError{InvalidParams, QStringLiteral("The document %1 is not open").arg(uri)};
    return &it->second;
}

void TServer::Request(const QJsonValue& id, const QString& method, const QJsonObject& params)
{
    if (method == u"initialize") {
        // FInitialized is set only after the reply goes out; a second initialize is refused, and
        // every other request before the first one is refused below.
        if (FInitialized)
            throw TRequestError{InvalidRequest, QStringLiteral("The server is already initialised")};
        Reply(id, Initialize(params));
        FInitialized = true;
        return;
    }
    if (!FInitialized)
        throw TRequestError{ServerNotInitialized, QStringLiteral("The server is not initialised yet")};
    // After shutdown every request is refused with InvalidRequest; notifications are still
    // handled.
    if (FShutdown)
        throw TRequestError{InvalidRequest, QStringLiteral("The server is shutting down")};
    // shutdown answers null and sets only FShutdown; the loop ends when exit arrives.
    if (method == u"shutdown") {
        FShutdown = true;
        Reply(id, QJsonValue::Null);
        return;
    }
    if (!method.startsWith(u"textDocument/"))
        throw TRequestError{MethodNotFound, QStringLiteral("Unknown method: ") + method};
    const QString uri = params.value("textDocument").toObject().value("uri").toString();
    // "textDocument/" is 13 characters, so m is the rest, e.g. "semanticTokens/full".
    const QString m = method.mid(13);
    using TAnswer = QJsonValue (TServer::*)(TDoc&, const QString&, const QJsonObject&);
    // These four answers put the document's URI into their result, so they receive it along with
    // the document.
    static const std::map<QString, TAnswer> withUri{{"definition", &TServer::Definition},
                                                    {"references", &TServer::References},
                                                    {"rename", &TServer::Rename},
                                                    {"codeAction", &TServer::CodeActions}};
    if (auto it = withUri.find(m); it != withUri.end()) {
        Reply(id, (this->*it->second)(*Doc(params), uri, params));
        return;
    }
    TDoc* d = nullptr;
    // doc() looks the document up only inside a branch, so an unknown method is reported as
    // MethodNotFound even for a URI that is not open.
    const auto doc = [&]() -> TDoc& { return *(d = Doc(params)); };
    if (m == u"prepareRename")
        Reply(id, PrepareRename(doc(), params));
    else if (m == u"completion")
        Reply(id, Completion(doc(), params));
    else if (m == u"hover")
        Reply(id, Hover(doc(), params));
    else if (m == u"documentSymbol")
        Reply(id, Symbols(doc()));
    else if (m == u"foldingRange")
        Reply(id, Folding(doc()));
    else if (m == u"documentLink")
        Reply(id, Links(doc()));
    else if (m == u"semanticTokens/full")
        Reply(id, SemanticTokens(doc()));
    else
        throw TRequestError{MethodNotFound, QStringLiteral("Unknown method: ") + method};
}

void TServer::Notification(const QString& method, const QJsonObject& params)
{
    // exit is taken even before initialize; RunStdio stops as soon as Exited() is true.
    if (method == u"exit") {
        FExited = true;
        return;
    }
    // Before initialisation, notifications are dropped; so is what the server does not handle ("$/..." too).
    if (!FInitialized)
        return;
    if (method == u"textDocument/didOpen") {
        const QJsonObject td = params.value("textDocument").toObject();
        const QString uri = td.value("uri").toString();
        const QString text = td.value("text").toString();
        // A didOpen without a URI could never be found again by later messages, so it is refused.
        if (uri.isEmpty())
            throw TRequestError{InvalidParams, QStringLiteral("didOpen without a document address")};
        // A text over DocumentLimit is refused before any TDoc is made; a second didOpen of a URI
        // replaces the earlier text.
        if (text.size() > DocumentLimit)
            throw TRequestError{InvalidParams, QStringLiteral("%1 is too large for the Guide language server "
                                                              "(%2 characters, at most %3)")
                                                   .arg(uri)
                                                   .arg(text.size())
                                                   .arg(DocumentLimit)};
        TDoc& d = FDocs[uri];
        // The TGuideText gets the local file name, empty for other schemes, and the lenient flag
        // taken by initialize.
        d.Text = std::make_unique<TGuideText>(LocalFile(uri), FLenient);
        d.Text->SetText(text);
        d.Version = td.value("version").toInt();
        FDirty.insert(uri);
    } else if (method == u"textDocument/didChange") {
        TDoc& d = *Doc(params);
        const QString uri = params.value("textDocument").toObject().value("uri").toString();
        // Changes apply in the order sent, each to the text the previous one left: one with a
        // range replaces that range, one without replaces the whole text.
        for (const QJsonValue& cv : params.value("contentChanges").toArray()) {
            const QJsonObject c = cv.toObject();
            if (c.contains("range")) {
                const QJsonObject r = c.value("range").toObject();
                d.Text->Replace(ReadPos(r.value("start")), ReadPos(r.value("end")), c.value("text").toString());
            } else {
                d.Text->SetText(c.value("text").toString());
            }
        }
        // A change without a version keeps the previous one.
        d.Version = params.value("textDocument").toObject().value("version").toInt(d.Version);
        FDirty.insert(uri);
        // Only the size after all changes counts; a text over the limit is forgotten and its
        // diagnostics are cleared before the error is shown.
        if (d.Text->Size() > DocumentLimit) {
            FDocs.erase(uri);
            FDirty.erase(uri);
            Notify("textDocument/publishDiagnostics", QJsonObject{{"uri", uri}, {"diagnostics", QJsonArray()}});
            throw TRequestError{InvalidParams, QStringLiteral("%1 grew larger than the Guide language server "
                                                              "takes (%2 characters); it is no longer checked")
                                                   .arg(uri)
                                                   .arg(DocumentLimit)};
        }
    } else if (method == u"textDocument/didClose") {
        const QString uri = params.value("textDocument").toObject().value("uri").toString();
        // Only a document that was open has its diagnostics cleared.
        if (FDocs.erase(uri))
            Notify("textDocument/publishDiagnostics", QJsonObject{{"uri", uri}, {"diagnostics", QJsonArray()}});
        FDirty.erase(uri);
    }
}

void TServer::Flush()
{
    // Each marked document is checked once per Flush, however many changes it had since the last
    // one.
    for (const QString& uri : FDirty)
        Publish(uri);
    FDirty.clear();
}

void TServer::Publish(const QString& uri)
{
    auto it = FDocs.find(uri);
    // A URI closed or dropped after it was marked has nothing to publish.
    if (it == FDocs.end())
        return;
    TGuideText& text = *it->second.Text;
    QJsonArray list;
    // Severity 1 is an error and 2 a warning in the protocol's numbering; the version ties the
    // findings to the text they were made for.
    for (const TFinding& f : text.Findings())
        list.append(QJsonObject{{"range", FindingRange(text, f)},
                                {"severity", f.Error ? 1 : 2},
                                {"source", "tarnbrook"},
                                {"message", f.Message}});
    Notify("textDocument/publishDiagnostics",
           QJsonObject{{"uri", uri}, {"version", it->second.Version}, {"diagnostics", list}});
}

QJsonValue TServer::Initialize(const QJsonObject& params)
{
    // "lenient": true in initializationOptions applies to every document opened afterwards.
    FLenient = params.value("initializationOptions").toObject().value("lenient").toBool();
    // change 2 asks for incremental changes, which Replace applies; UTF-16 positions match TPos
    // columns.
    const QJsonObject caps{
        {"positionEncoding", "utf-16"},
        {"textDocumentSync", QJsonObject{{"openClose", true}, {"change", 2}}},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"renameProvider", QJsonObject{{"prepareProvider", true}}},
        {"completionProvider", QJsonObject{{"triggerCharacters", QJsonArray{"@", "{", " "}}}},
        {"hoverProvider", true},
        {"documentSymbolProvider", true},
        {"foldingRangeProvider", true},
        {"documentLinkProvider", QJsonObject{{"resolveProvider", false}}},
        {"semanticTokensProvider",
         QJsonObject{{"legend", QJsonObject{{"tokenTypes", QJsonArray{"keyword", "macro", "function", "type"}},
                                            {"tokenModifiers", QJsonArray()}}},
                     {"full", true}}},
        {"codeActionProvider", QJsonObject{{"codeActionKinds", QJsonArray{"quickfix", "refactor.rewrite"}}}},
    };
    return QJsonObject{{"capabilities", caps},
                       {"serverInfo", QJsonObject{{"name", "tarnbrook-cli lsp"}, {"version", TB_LSP_VERSION}}}};
}

QJsonValue TServer::Definition(TDoc& d, const QString& uri, const QJsonObject& params)
{
    // A position on no name gives null, as does a name that no @NODE line carries.
    const auto ref = d.Text->NameRefAt(ReadPos(params.value("position")));
    if (!ref)
        return QJsonValue::Null;
    const auto node = d.Text->FindNode(ref->Key);
    if (!node)
        return QJsonValue::Null;
    return QJsonObject{{"uri", uri}, {"range", Range(node->Line, node->NameStart, node->NameEnd)}};
}

QJsonValue TServer::References(TDoc& d, const QString& uri, const QJsonObject& params)
{
    const auto ref = d.Text->NameRefAt(ReadPos(params.value("position")));
    if (!ref)
        return QJsonValue::Null;
    // includeDeclaration defaults to true; when false the node's @NODE names are left out while
    // links, navigation values and @INDEX stay.
    const bool declaration = params.value("context").toObject().value("includeDeclaration").toBool(true);
    QJsonArray list;
    for (const TNameRef& r : d.Text->NameRefs())
        if (r.Key == ref->Key && (declaration || r.What != TNameRef::Node))
            list.append(QJsonObject{{"uri", uri}, {"range", Range(r.Line, r.Start, r.End)}});
    return list;
}

QJsonValue TServer::PrepareRename(TDoc& d, const QJsonObject& params)
{
    const auto ref = d.Text->NameRefAt(ReadPos(params.value("position")));
    // Renaming is offered only on names of an existing node; the placeholder is the name as
    // written, underscores included.
    if (!ref || !d.Text->FindNode(ref->Key))
        return QJsonValue::Null;
    return QJsonObject{{"range", Range(ref->Line, ref->Start, ref->End)},
                       {"placeholder", d.Text->Line(ref->Line).mid(ref->Start, ref->End - ref->Start)}};
}

QJsonValue TServer::Rename(TDoc& d, const QString& uri, const QJsonObject& params)
{
    const auto ref = d.Text->NameRefAt(ReadPos(params.value("position")));
    if (!ref)
        throw TRequestError{RequestFailed, QStringLiteral("There is no node name here to rename")};
    const auto node = d.Text->FindNode(ref->Key);
    if (!node)
        throw TRequestError{RequestFailed, QStringLiteral("No node is called \"%1\"").arg(ref->Key)};
    // The new name is trimmed; each of its characters must be "_" or one ValidNameChars accepts.
    const QString wanted = TrimBlanks(params.value("newName").toString()).toString();
    if (wanted.isEmpty())
        throw TRequestError{RequestFailed, QStringLiteral("A node needs a name")};
    for (QChar c : wanted)
        if (c != u'_' && !ValidNameChars(c))
            throw TRequestError{RequestFailed,
                                QStringLiteral("A node name cannot hold \"%1\": only the characters from space to "
                                               "\"}\" (and \"_\" for a space) are allowed")
                                    .arg(c)};
    // A new name with the old key may always be written; a key that another node already has is
    // refused, naming that node's line counted from 1.
    const QString key = TGuideText::KeyOf(wanted);
    if (key != ref->Key)
        if (const auto taken = d.Text->FindNode(key))
            throw TRequestError{
                RequestFailed,
                QStringLiteral("A node called \"%1\" already exists (line %2)").arg(taken->Name).arg(taken->Line + 1)};
    // Files write names with "_" for a space; only @INDEX is compared as written, so it keeps the spaces.
    const QString written = TGuideText::Written(wanted);
    // For "Main Menu" every @NODE, link and navigation name becomes "Main_Menu" and an @INDEX
    // value becomes "Main Menu".
    const QString spaced = QString(wanted).replace(u'_', u' ');
    QJsonArray edits;
    // Every reference with the old key is edited, duplicate @NODE lines of that key included, in
    // one change list for this URI.
    for (const TNameRef& r : d.Text->NameRefs())
        if (r.Key == ref->Key)
            edits.append(TextEdit(r.Line, r.Start, r.End, r.What == TNameRef::Index ? spaced : written));
    return QJsonObject{{"changes", QJsonObject{{uri, edits}}}};
}

QJsonValue TServer::Completion(TDoc& d, const QJsonObject& params)
{
    const TPos pos = ReadPos(params.value("position"));
    const QString line = d.Text->Line(pos.Line);
    // The cursor column is clamped to the line, and each item replaces the text from its start
    // column up to the cursor.
    const int col = std::clamp(pos.Col, 0, int(line.size()));
    const QString pre = line.left(col);
    QJsonArray items;
    const auto item = [&](const QString& label, int kind, int from, const QString& insert, const QString& detail) {
        QJsonObject o{{"label", label}, {"kind", kind}, {"textEdit", TextEdit(pos.Line, from, col, insert)}};
        if (!detail.isEmpty())
            o.insert("detail", detail);
        items.append(o);
    };
    // Blanks after the start column are stepped over so the inserted name follows them; every node
    // is offered, with kind 18 (Reference).
    const auto nodeNames = [&](int from) {
        while (from < col && IsBlank(line[from]))
            ++from;
        for (const auto& n : d.Text->Nodes())
            item(n.Name, 18, from, n.Name, QStringLiteral("node, line %1").arg(n.Line + 1));
    };

    // Inside an inline code: after " LINK " a node name, at its start a code name.
    const qsizetype open = pre.lastIndexOf(QStringLiteral("@{"));
    // The cursor is inside an inline code when the last "@{" before it has no "}" after it.
    if (open >= 0 && pre.indexOf(u'}', open) < 0) {
        const QString inner = pre.mid(open + 2);
        static const QRegularExpression linkTail(QStringLiteral("^\"[^\"]*\"\\s*LINK (.*)$"));
        if (const auto m = linkTail.match(inner); m.hasMatch()) {
            // For "see @{"Go" LINK Ma" before the cursor, open is 4 and the capture starts at 10
            // inside the code, so names replace from column 16.
            nodeNames(int(open + 2 + m.capturedStart(1)));
            return QJsonObject{{"isIncomplete", false}, {"items", items}};
        }
        static const QRegularExpression codeStart(QStringLiteral("^[A-Za-z0-9]*$"));
        // With only letters and digits typed after "@{", the code names (kind 14, Keyword) and a
        // link snippet (kind 15, Snippet) replace from just after "@{".
        if (codeStart.match(inner).hasMatch()) {
            for (qsizetype i = 0; i < Codes.size(); ++i)
                item(Codes[i], 14, int(open + 2), Codes[i], CodeDetails[i]);
            item(QStringLiteral("\"text\" LINK node"), 15, int(open + 2), QStringLiteral("\"\" LINK "), "link");
            return QJsonObject{{"isIncomplete", false}, {"items", items}};
        }
    }
    // The value of a navigation directive.
    static const QRegularExpression nav(QStringLiteral("^@(NEXT|PREV|PREVIOUS|TOC|INDEX) "),
                                        QRegularExpression::CaseInsensitiveOption);
    // The directive must start the line and be followed by a space; names replace from the end of
    // that match.
    if (const auto m = nav.match(pre); m.hasMatch()) {
        nodeNames(int(m.capturedEnd()));
        return QJsonObject{{"isIncomplete", false}, {"items", items}};
    }
    // A directive name at the start of a line.
    static const QRegularExpression word(QStringLiteral("^@[A-Za-z]*$"));
    // An "@" with letters at the line start gets node or header directives by where the line lies;
    // they replace from column 1, so the "@" stays, and end with a space.
    if (word.match(pre).hasMatch()) {
        const auto node = d.Text->NodeAt(pos.Line);
        for (const QString& w : node ? NodeDirectives : HeaderDirectives)
            item(QLatin1Char('@') + w, 14, 1, w + u' ', node ? "node directive" : "header directive");
    }
    return QJsonObject{{"isIncomplete", false}, {"items", items}};
}

QJsonValue TServer::Hover(TDoc& d, const QJsonObject& params)
{
    const TPos pos = ReadPos(params.value("position"));
    // A name shows the node it names: its heading when that comes first, then up to five lines of
    // plain text.
    if (const auto ref = d.Text->NameRefAt(pos)) {
        const auto node = d.Text->FindNode(ref->Key);
        if (!node)
            return QJsonObject{
                {"contents", QJsonObject{{"kind", "plaintext"},
                                         {"value", QStringLiteral("No node is called \"%1\"").arg(ref->Key)}}}};
        QString heading;
        QStringList first;
        // Directive lines are skipped, a heading counts only before any text, and lines whose
        // plain text is empty are not counted.
        for (int i = node->Line + 1; i <= node->Last && first.size() < 5; ++i) {
            const QString l = d.Text->Line(i);
            if (IsDirectiveLine(l))
                continue;
            const QString plain = PlainLine(l);
            if (heading.isEmpty() && first.isEmpty() && l.contains(QRegularExpression("@\\{\\s*[hH][1-4]\\s*\\}")))
                heading = plain;
            else if (!plain.isEmpty())
                first << plain;
        }
        QString value = QStringLiteral("Node \"%1\" (line %2)").arg(node->Name).arg(node->Line + 1);
        if (!heading.isEmpty())
            value += QStringLiteral("\n\n") + heading;
        if (!first.isEmpty())
            value += QStringLiteral("\n\n") + first.join(u'\n');
        return QJsonObject{{"contents", QJsonObject{{"kind", "plaintext"}, {"value", value}}},
                           {"range", Range(ref->Line, ref->Start, ref->End)}};
    }
    const QString line = d.Text->Line(pos.Line);
    // A position off the line gives no hover.
    if (pos.Col < 0 || pos.Col >= line.size())
        return QJsonValue::Null;
    // A Spectrum character: as the file's byte (read as ISO 8859-1) or as the character the program shows for it.
    const QChar c = line[pos.Col];
    // A character in 127..164 is taken as the byte itself; any other goes through FromUniCode, and
    // a code still outside that range shows nothing.
    int code = c.unicode();
    if (code < 127 || code > 164)
        code = FromUniCode(c).unicode();
    if (code < 127 || code > 164)
        return QJsonValue::Null;
    const QString what = code == 127   ? QStringLiteral("the copyright sign")
                         : code <= 143 ? QStringLiteral("block graphic")
                                       : QStringLiteral("user-defined graphic %1").arg(QChar(u'A' + (code - 144)));
    return QJsonObject{{"contents", QJsonObject{{"kind", "plaintext"},
                                                {"value", QStringLiteral("Spectrum character %1 (0x%2): %3")
                                                              .arg(code)
                                                              .arg(code, 2, 16, QLatin1Char('0'))
                                                              .arg(what)}}},
                       {"range", Range(pos.Line, pos.Col, pos.Col + 1)}};
}

QJsonValue TServer::Symbols(TDoc& d)
{
    // Each node is a symbol of kind 3 (Namespace) over all its lines, with its @{h1} to @{h4}
    // lines as children of kind 15 (String).
    static const QRegularExpression heading(QStringLiteral("@\\{\\s*[hH]([1-4])\\s*\\}"));
    QJsonArray list;
    for (const auto& n : d.Text->Nodes()) {
        QJsonArray children;
        for (int i = n.Line + 1; i <= n.Last; ++i) {
            const QString l = d.Text->Line(i);
            if (!l.contains(u"@{"))
                continue;
            const auto m = heading.match(l);
            if (!m.hasMatch())
                continue;
            // A heading's name is the plain text of its line.
            QString name = PlainLine(l);
            if (name.isEmpty())
                name = QStringLiteral("(empty heading)");
            children.append(QJsonObject{{"name", name},
                                        {"detail", QStringLiteral("heading ") + m.captured(1)},
                                        {"kind", 15},
                                        {"range", Range(i, 0, int(l.size()))},
                                        {"selectionRange", Range(i, 0, int(l.size()))}});
        }
        // The node's range ends at the end of its last line.
        const int lastLen = int(d.Text->Line(n.Last).size());
        list.append(QJsonObject{{"name", n.Name.isEmpty() ? QStringLiteral("(no name)") : n.Name},
                                {"kind", 3},
                                {"range", Range(n.Line, 0, n.Last, lastLen)},
                                {"selectionRange", Range(n.Line, n.NameStart, n.NameEnd)},
                                {"children", children}});
    }
    return list;
}

QJsonValue TServer::Folding(TDoc& d)
{
    QJsonArray list;
    for (const auto& n : d.Text->Nodes()) {
        int last = n.Last;
        // Blank lines at a node's end are left out of its fold; a node with nothing below its
        // @NODE line gets none.
        while (last > n.Line && TrimBlanks(d.Text->Line(last)).isEmpty())
            --last;
        if (last > n.Line)
            list.append(QJsonObject{{"startLine", n.Line}, {"endLine", last}, {"kind", "region"}});
    }
    return list;
}

QJsonValue TServer::Links(TDoc& d)
{
    static const QRegularExpression web(QStringLiteral("(?:https?://|ftp://|www\\.)[^\\s\"<>{}]+"),
                                        QRegularExpression::CaseInsensitiveOption);
    QJsonArray list;
    const int data = d.Text->DataStart();
    for (int i = 0; i < data; ++i) {
        const QString& l = d.Text->Lines()[size_t(i)];
        if (!l.contains(u"://") && !l.contains(u"www.", Qt::CaseInsensitive))
            continue;
        for (auto it = web.globalMatch(l); it.hasNext();) {
            const auto m = it.next();
            QString url = m.captured();
            while (!url.isEmpty() && QStringLiteral(".,;:!?)]'").contains(url.back()))
                url.chop(1);
            if (url.size() <= 4)
                continue;
            const QString target =
                url.startsWith(u"www.", Qt::CaseInsensitive) ? QStringLiteral("https://") + url : url;
            // The range starts where the match starts and is as long as the cut address.
            list.append(QJsonObject{{"range", Range(i, int(m.capturedStart()), int(m.capturedStart() + url.size()))},
                                    {"target", target}});
        }
    }
    return list;
}

QJsonValue TServer::SemanticTokens(TDoc& d)
{
    QJsonArray data;
    int prevLine = 0, prevCol = 0;
    // The protocol encodes each token against the one before: line delta, column delta on the same
    // line or absolute column on a new one, length, type and no modifiers. Tokens at (2, 0, 5) and
    // (2, 6, 4) become 2,0,5,t,0 and 0,6,4,t,0, so they must come in text order; empty ones are
    // dropped.
    const auto token = [&](int line, int col, int len, TTokenType type) {
        if (len <= 0)
            return;
        data.append(line - prevLine);
        data.append(line == prevLine ? col - prevCol : col);
        data.append(len);
        data.append(int(type));
        data.append(0);
        prevLine = line;
        prevCol = col;
    };
    static const QRegularExpression headingCode(QStringLiteral("^\\s*[hH][1-4]\\s*$"));
    const int count = d.Text->LineCount();
    const int dataStart = d.Text->DataStart();
    bool header = true;
    for (int i = 0; i < count; ++i) {
        const QString& s = d.Text->Lines()[size_t(i)];
        if (i >= dataStart) { // the BLOB section: only its @DATA lines
            if (s.startsWith(QStringLiteral("@DATA "), Qt::CaseInsensitive))
                token(i, 0, 5, TokDirective);
            continue;
        }
        // On a directive line the directive word is a keyword token and the names ScanLine finds
        // are function tokens; an @NODE line ends the header before its own scan.
        if (IsDirectiveLine(s)) {
            const qsizetype sp = s.indexOf(u' ');
            token(i, 0, int(sp < 0 ? s.size() : sp), TokDirective);
            if (s.startsWith(QStringLiteral("@NODE "), Qt::CaseInsensitive))
                header = false;
            std::vector<TNameRef> refs;
            TGuideText::ScanLine(s, i, header, refs);
            for (const TNameRef& r : refs)
                token(i, r.Start, r.End - r.Start, TokName);
            continue;
        }
        // Header lines that are not directives get no tokens.
        if (header)
            continue;
        qsizetype at = 0;
        for (qsizetype p = FindCode(s); p >= 0; p = FindCode(s, at)) {
            const qsizetype close = s.indexOf(u'}', p);
            if (close < 0)
                break;
            const QStringView code = QStringView(s).mid(p, close - p + 1);
            const qsizetype link = FindLink(code);
            // A link is split into four tokens so its name shows apart; the name starts five
            // characters past the LINK word, as in ScanLine.
            if (link > 0) {
                token(i, int(p), 2, TokCode);        // "@{"
                token(i, int(p + link), 4, TokCode); // "LINK"
                qsizetype from = p + link - 1 + 6, to = close;
                while (from < to && IsBlank(s[from]))
                    ++from;
                while (to > from && IsBlank(s[to - 1]))
                    --to;
                token(i, int(from), int(to - from), TokName);
                token(i, int(close), 1, TokCode); // "}"
            } else {
                token(i, int(p), int(close - p + 1), TokCode);
                // A heading code (h1 to h4, blanks allowed) marks the text after it, up to the
                // next inline code or the line's end, as a heading.
                if (headingCode.match(code.mid(2, code.size() - 3)).hasMatch()) {
                    const qsizetype next = FindCode(s, close + 1);
                    token(i, int(close + 1), int((next < 0 ? s.size() : next) - close - 1), TokHeading);
                }
            }
            // The next code is searched after this one's "}".
            at = close + 1;
        }
    }
    return QJsonObject{{"data", data}};
}

QJsonValue TServer::CodeActions(TDoc& d, const QString& uri, const QJsonObject& params)
{
    const QJsonObject r = params.value("range").toObject();
    const TPos from = ReadPos(r.value("start")), to = ReadPos(r.value("end"));
    QJsonArray actions;
    const auto action = [&](const QString& title, const char* kind, const QJsonArray& edits, bool preferred) {
        QJsonObject a{{"title", title}, {"kind", kind}, {"edit", QJsonObject{{"changes", QJsonObject{{uri, edits}}}}}};
        if (preferred)
            a.insert("isPreferred", true);
        actions.append(a);
    };
    // The range's lines are clamped to the text; a reversed range yields no lines to scan.
    const int first = std::max(0, from.Line), last = std::min(d.Text->LineCount() - 1, to.Line);

    // A node for every name on the lines that names none.
    QSet<QString> offered;
    for (int i = first; i <= last; ++i) {
        std::vector<TNameRef> refs;
        const auto node = d.Text->NodeAt(i);
        // Lines outside every node are scanned as header lines, so an @INDEX there can offer a
        // node too.
        TGuideText::ScanLine(d.Text->Line(i), i, !node, refs);
        for (const TNameRef& ref : refs) {
            // Node names, empty keys, keys already offered and keys of existing nodes are skipped,
            // so each missing name yields one action.
            if (ref.What == TNameRef::Node || ref.Key.isEmpty() || offered.contains(ref.Key) ||
                d.Text->FindNode(ref.Key))
                continue;
            offered.insert(ref.Key);
            const QString written =
                TGuideText::Written(TrimBlanks(d.Text->Line(i).mid(ref.Start, ref.End - ref.Start)).toString());
            const QString shown = QString(written).replace(u'_', u' ');
            // A link to "Main_Menu" creates "@NODE Main_Menu", then "@{h1}Main Menu" and a blank
            // line.
            const QString body = QStringLiteral("@NODE %1\n@{h1}%2\n\n").arg(written, shown);
            const int dataAt = d.Text->DataStart();
            QJsonArray edits;
            // The new node goes just before the BLOB section, or after the last line, on a line of
            // its own unless that line is empty.
            if (dataAt < d.Text->LineCount()) {
                edits.append(TextEdit(dataAt, 0, 0, body));
            } else {
                const int end = d.Text->LineCount() - 1;
                const int len = int(d.Text->Line(end).size());
                edits.append(TextEdit(end, len, len, len == 0 ? body : QLatin1Char('\n') + body));
            }
            action(QStringLiteral("Create node \"%1\"").arg(shown), "quickfix", edits, true);
        }
    }
    // "@PREVIOUS" is the reader's alias of "@PREV".
    for (int i = first; i <= last; ++i) {
        const QString l = d.Text->Line(i);
        // Replacing columns 0 to 9 swaps exactly the nine characters of "@PREVIOUS".
        if (l.startsWith(QStringLiteral("@PREVIOUS "), Qt::CaseInsensitive) ||
            l.compare(QStringLiteral("@PREVIOUS"), Qt::CaseInsensitive) == 0)
            action(QStringLiteral("Write @PREVIOUS as @PREV"), "quickfix", QJsonArray{TextEdit(i, 0, 9, "@PREV")},
                   true);
    }
    // Re-flow the paragraph at the cursor with the node editor's re-flow.
    if (const auto node = d.Text->NodeAt(from.Line); node && !d.Text->IsAmigaGuide()) {
        // The node's lines joined with CR LF feed the node editor, and the cursor's offset counts
        // 2 per line break to match.
        QString text;
        for (int i = node->Line; i <= node->Last; ++i)
            text += d.Text->Line(i) + QStringLiteral("\r\n");
        TMemoryEditor editor(text);
        int offset = 0;
        for (int i = node->Line; i < from.Line; ++i)
            offset += int(d.Text->Line(i).size()) + 2;
        // The selection is empty, at the cursor's column clamped to its line.
        editor.Select(offset + std::clamp(from.Col, 0, int(d.Text->Line(from.Line).size())), 0);
        TTextEngine engine(editor);
        int start, len;
        if (engine.GetParagraph(start, len)) {
            engine.Wrap();
            // Blank lines at the end of the node are the re-flow's business only inside the paragraph.
            const auto trimmed = [](QStringList l) {
                while (!l.isEmpty() && l.back().isEmpty())
                    l.removeLast();
                return l;
            };
            // The node before and after the re-flow, both with trailing empty lines dropped.
            const QStringList before = trimmed(TMemoryEditor(text).Lines());
            const QStringList after = trimmed(editor.Lines());
            // Only the lines that differ are replaced.
            int head = 0;
            while (head < before.size() && head < after.size() && before[head] == after[head])
                ++head;
            int tail = 0;
            while (tail < before.size() - head && tail < after.size() - head &&
                   before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
                ++tail;
            if (head < before.size() || head < after.size()) {
                const int l1 = node->Line + head, l2 = node->Line + int(before.size()) - tail; // [l1, l2)
                QString fresh;
                for (qsizetype i = head; i < after.size() - tail; ++i)
                    fresh += after[i] + u'\n';
                QJsonArray edits{QJsonObject{{"range", Range(l1, 0, l2, 0)}, {"newText", fresh}}};
                // The range then ends at the last line's end instead, and the final line break is
                // cut from the new text.
                if (l2 > d.Text->LineCount() - 1) { // the range would end past the last line
                    fresh.chop(1);
                    const int end = d.Text->LineCount() - 1;
                    edits = QJsonArray{
                        QJsonObject{{"range", Range(l1, 0, end, int(d.Text->Line(end).size()))}, {"newText", fresh}}};
                }
                // The re-flow is never marked as the preferred action.
                action(QStringLiteral("Re-flow paragraph to %1 columns").arg(LineWidth), "refactor.rewrite", edits,
                       false);
            }
        }
    }
    return actions;
}

// Returns the server's exit code once exit arrives, or 1 when input ends first.
int RunStdio()
{
    TMessageReader reader;
    TServer server([](const QByteArray& json) {
        const QByteArray framed = Frame(json);
        qsizetype done = 0;
        while (done < framed.size()) {
            // write may take only part of the buffer, so the loop writes the rest.
            const ssize_t n = ::write(1, framed.constData() + done, size_t(framed.size() - done));
            if (n <= 0)
                return; // the client went away; the next read ends the loop
            done += n;
        }
    });
    // Input is read up to 1 MiB at a time, and every whole message buffered is handled before the
    // next read.
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t n = ::read(0, buf.data(), buf.size());
        if (n <= 0)
            return 1; // input ended without "exit"
        reader.Feed(buf.data(), qsizetype(n));
        while (auto item = reader.Next()) {
            if (item->Error.isEmpty())
                server.Handle(item->Body);
            else
                server.FramingError(item->Error);
            if (server.Exited())
                return server.ExitCode();
        }
        // Diagnostics once the messages that arrived together are handled: a burst of keystrokes is checked once.
        pollfd more{0, POLLIN, 0};
        // A poll with timeout 0 tells whether more input is waiting without blocking.
        if (::poll(&more, 1, 0) <= 0)
            server.Flush();
    }
}

} // namespace lsp
