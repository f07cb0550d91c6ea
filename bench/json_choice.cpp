// Which JSON library the language server uses: Qt's QJsonDocument against nlohmann/json (Debian's
// nlohmann-json3-dev), on the messages that matter: a didOpen of a 20 MB Guide, the didChange of a keystroke and
// the publishDiagnostics answer of 2000 findings. Built and run by bench/json_choice.sh.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// Ms returns the mean milliseconds of one call, averaged over runs calls. There is no warm-up, so
// the cost of a first call is part of the average. The steady clock keeps changes to the wall
// clock out of the measurement.
template <class F> double Ms(int runs, F f)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        f();
    // A double millisecond duration keeps fractions: 3 runs taking 90 ms in all give 30.00.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / runs;
}

} // namespace

int main()
{
    std::string text;
    // The line is repeated until the text reaches 20 MiB, so the last append may pass that by less
    // than one line. It holds quotes, a newline and non-ASCII bytes, so the serialiser has to
    // escape and the parsers have to decode.
    while (text.size() < 20u * 1024 * 1024)
        text += "@{\"see\" LINK Page_12} the Next Spectrum memory bank layer sprite palette tile \xc3\xa9\n";
    // The didOpen message is serialised once, outside any timing, so both parsers read the same
    // bytes.
    const std::string open = nlohmann::json{{"jsonrpc", "2.0"},
                                            {"method", "textDocument/didOpen"},
                                            {"params", {{"textDocument", {{"uri", "file:///a.gde"}, {"text", text}}}}}}
                                 .dump();
    const std::string change =
        R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///a.gde","version":7},)"
        R"("contentChanges":[{"range":{"start":{"line":5000,"character":12},"end":{"line":5000,"character":12}},"text":"x"}]}})";
    // Both conversions to Qt's byte type happen here, once, so the copy is not part of the
    // timings.
    const QByteArray qOpen = QByteArray::fromStdString(open), qChange = QByteArray::fromStdString(change);

    std::printf("%-44s %12s %12s\n", "message", "Qt (ms)", "nlohmann (ms)");
    std::printf("%-44s %12.2f %12.2f\n", "parse didOpen of 20 MB, take the text",
                Ms(3,
                   [&] {
                       // volatile keeps the otherwise unused result, so the parse cannot be
                       // optimised away. Qt's size counts UTF-16 units and std::string's counts
                       // bytes, so the two sizes differ and are not compared.
                       volatile auto n =
                           QJsonDocument::fromJson(qOpen)["params"]["textDocument"]["text"].toString().size();
                       (void)n;
                   }),
                Ms(3, [&] {
                    volatile auto n =
                        nlohmann::json::parse(open)["params"]["textDocument"]["text"].get<std::string>().size();
                    (void)n;
                }));
    // One small parse is brief, so 20000 runs are averaged and printed with four decimals.
    std::printf(
        "%-44s %12.4f %12.4f\n", "parse didChange of a keystroke",
        Ms(20000,
           [&] {
               volatile int l =
                   QJsonDocument::fromJson(qChange)["params"]["contentChanges"][0]["range"]["start"]["line"].toInt();
               (void)l;
           }),
        Ms(20000, [&] {
            volatile int l =
                nlohmann::json::parse(change)["params"]["contentChanges"][0]["range"]["start"]["line"].get<int>();
            (void)l;
        }));
    std::printf(
        "%-44s %12.3f %12.3f\n", "build and write 2000 diagnostics",
        Ms(50,
           [&] {
               // The list is built anew on each run, so building the diagnostics is timed along
               // with writing them.
               QJsonArray list;
               for (int i = 0; i < 2000; ++i)
                   list.append(QJsonObject{{"range", QJsonObject{{"start", QJsonObject{{"line", i}, {"character", 3}}},
                                                                 {"end", QJsonObject{{"line", i}, {"character", 9}}}}},
                                           {"severity", 2},
                                           {"source", "tarnbrook"},
                                           {"message", QStringLiteral("link names no node: \"Page_%1\"").arg(i)}});
               // Compact output has no indentation, which matches nlohmann's dump() called without
               // an indent.
               volatile auto n = QJsonDocument(QJsonObject{{"uri", "file:///a.gde"}, {"diagnostics", list}})
                                     .toJson(QJsonDocument::Compact)
                                     .size();
               (void)n;
           }),
        Ms(50, [&] {
            // json::array() starts a true array. An empty brace initialiser could be taken for an
            // object or null.
            nlohmann::json list = nlohmann::json::array();
            for (int i = 0; i < 2000; ++i)
                list.push_back(
                    {{"range", {{"start", {{"line", i}, {"character", 3}}}, {"end", {{"line", i}, {"character", 9}}}}},
                     {"severity", 2},
                     {"source", "tarnbrook"},
                     {"message", "link names no node: \"Page_" + std::to_string(i) + "\""}});
            volatile auto n = nlohmann::json{{"uri", "file:///a.gde"}, {"diagnostics", list}}.dump().size();
            (void)n;
        }));
}
