#include "cli.h"

#include <QCoreApplication>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "tarnbrook_version.h"

namespace cli {
namespace {
std::vector<Command>& commands()
{
    static std::vector<Command> list;
    return list;
}

void printHelp()
{
    auto list = commands();
    std::sort(list.begin(), list.end(), [](const Command& a, const Command& b) { return qstrcmp(a.name, b.name) < 0; });
    QTextStream out(stdout);
    out << "tarnbrook-cli " TB_VERSION " - the command-line companion of Tarnbrook, the Guide viewer and editor\n\n"
        << "Usage: tarnbrook-cli COMMAND [ARGUMENTS] [OPTIONS]\n"
        << "       tarnbrook-cli --help | --version\n\nCommands:\n";
    for (const auto& c : list)
        out << "  " << QString::fromUtf8(c.usage).leftJustified(44) << " " << c.summary << "\n";
    out << "\nOptions:\n"
        << "  " << QString("--key HEX").leftJustified(44)
        << " key of binary Guides packed under another key (hex bytes of the key text)\n";
}
}  // namespace

bool registerCommand(Command command)
{
    commands().push_back(std::move(command));
    return true;
}

QString Options::value(const QString& name) const
{
    for (int i = 0; i < flags.size(); ++i) {
        if (flags[i] == name && i + 1 < flags.size())
            return flags[i + 1];
        if (flags[i].startsWith(name + "="))
            return flags[i].mid(name.size() + 1);
    }
    return {};
}

bool Options::has(const QString& name) const
{
    return std::any_of(flags.begin(), flags.end(),
                       [&](const QString& f) { return f == name || f.startsWith(name + "="); });
}

QByteArray guideKey(const Options& options)
{
    if (!options.has("--key"))
        return QByteArray(TB_GUIDE_KEY);
    const QString hex = options.value("--key");
    const QByteArray key = QByteArray::fromHex(hex.toLatin1());
    if (hex.isEmpty() || key.toHex().compare(hex.toLatin1(), Qt::CaseInsensitive) != 0)
        throw Failure(QString("--key wants hexadecimal digits, got \"%1\"").arg(hex));
    return key;
}

}  // namespace cli

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tarnbrook-cli");
    QCoreApplication::setApplicationVersion(TB_VERSION);
    const QStringList argsAll = app.arguments().mid(1);
    if (argsAll.isEmpty() || argsAll[0] == "--help" || argsAll[0] == "-h" || argsAll[0] == "help") {
        cli::printHelp();
        return argsAll.isEmpty() ? 1 : 0;
    }
    if (argsAll[0] == "--version") {
        std::printf("tarnbrook-cli %s\n", TB_VERSION);
        return 0;
    }
    const auto& list = cli::commands();
    auto it = std::find_if(list.begin(), list.end(), [&](const cli::Command& c) { return argsAll[0] == c.name; });
    if (it == list.end()) {
        std::fprintf(stderr, "tarnbrook-cli: unknown command \"%s\" (see tarnbrook-cli --help)\n",
                     qPrintable(argsAll[0]));
        return 1;
    }
    cli::Options options;
    const QStringList valueFlags = QStringList(it->valueFlags) << "--key";
    for (int i = 1; i < argsAll.size(); ++i) {
        const QString& a = argsAll[i];
        if (a.startsWith("--") && a.size() > 2) {
            options.flags << a;
            if (valueFlags.contains(a) && i + 1 < argsAll.size())
                options.flags << argsAll[++i];
        } else {
            options.args << a;
        }
    }
    try {
        return it->run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnbrook-cli: %s\n", e.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "tarnbrook-cli: unexpected failure\n");
        return 1;
    }
}
