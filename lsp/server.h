#pragma once
// The Guide language server: answers Language Server Protocol 3.17 requests about open Guide texts. Transport-free:
// it takes one message's JSON and hands the messages it sends to a callback; RunStdio joins it to standard input
// and output with the base protocol's framing (lsp/messagereader.h).
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "lsp/guidetext.h"

namespace lsp {

// JSON-RPC and LSP error codes.
enum TErrorCode {
    ParseError = -32700,
    InvalidRequest = -32600,
    MethodNotFound = -32601,
    InvalidParams = -32602,
    InternalError = -32603,
    ServerNotInitialized = -32002,
    RequestFailed = -32803,
};

class TServer {
public:
    using TSend = std::function<void(const QByteArray& json)>;
    explicit TServer(TSend send);

    // One message's content.
    void Handle(const QByteArray& body);
    // Bytes the framing had to throw away: answered with an error that has no id.
    void FramingError(const QString& why);
    // Publishes the findings of every document changed since the last call (after a run of messages, so that
    // a burst of keystrokes is checked once).
    void Flush();

    bool Exited() const { return FExited; }
    // 0 after "shutdown" then "exit", 1 for an "exit" without "shutdown".
    int ExitCode() const { return FShutdown ? 0 : 1; }

    // A document larger than this (in UTF-16 code units) is closed with an error: Guides are small, and the
    // server keeps every open one in memory.
    static constexpr qsizetype DocumentLimit = 32 * 1024 * 1024;

private:
    struct TDoc {
        std::unique_ptr<TGuideText> Text;
        int Version = 0;
    };
    void Request(const QJsonValue& id, const QString& method, const QJsonObject& params);
    void Notification(const QString& method, const QJsonObject& params);
    void Reply(const QJsonValue& id, const QJsonValue& result);
    void Error(const QJsonValue& id, int code, const QString& message);
    void Notify(const QString& method, const QJsonObject& params);
    void ShowError(const QString& message);
    void Publish(const QString& uri);
    TDoc* Doc(const QJsonObject& params);

    QJsonValue Initialize(const QJsonObject& params);
    QJsonValue Definition(TDoc& d, const QString& uri, const QJsonObject& params);
    QJsonValue References(TDoc& d, const QString& uri, const QJsonObject& params);
    QJsonValue PrepareRename(TDoc& d, const QJsonObject& params);
    QJsonValue Rename(TDoc& d, const QString& uri, const QJsonObject& params);
    QJsonValue Completion(TDoc& d, const QJsonObject& params);
    QJsonValue Hover(TDoc& d, const QJsonObject& params);
    QJsonValue Symbols(TDoc& d);
    QJsonValue Folding(TDoc& d);
    QJsonValue Links(TDoc& d);
    QJsonValue SemanticTokens(TDoc& d);
    QJsonValue CodeActions(TDoc& d, const QString& uri, const QJsonObject& params);

    TSend FSend;
    bool FInitialized = false;
    bool FShutdown = false;
    bool FExited = false;
    bool FLenient = false;
    std::map<QString, TDoc> FDocs;
    std::set<QString> FDirty;
};

// A failed request: answered with the code and message.
struct TRequestError {
    int Code;
    QString Message;
};

// Serves on standard input and output until "exit" or the end of input; the process's exit code.
int RunStdio();

} // namespace lsp
