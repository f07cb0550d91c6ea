/*
 * The registry of sub-commands and the helpers every command shares. TB_CLI_COMMAND statics fill
 * registeredCommands during static initialisation, and commandOptions and printCommandHelp read a
 * Command's usage, value flags and help from it. Options::value and Options::has look flags up in
 * the words left after the positional arguments. NamingFile and guideKey turn those flags and
 * messages into what the commands report and use.
 */
#include "cli.h"

#include <QDir>
#include <QTextStream>
#include <algorithm>
#include <cstring>

#include "core/zipstream.h"

namespace cli {

QStringList commandOptions(const Command& command)
{
    // The options a command names in its usage ("--" and lower-case letters, digits and dashes) and the ones every
    // command takes. Scanned by hand: every run asks for them, and a regular expression costs its compiling.
    QStringList list;
    auto optionChar = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
    // Each "--" starts a candidate. For example, the usage "convert IN OUT [--keep-layout]" yields
    // "--keep-layout", and a bare "--" followed by a space adds nothing. Setting p to end moves
    // the search past the match, so the same "--" is never found twice.
    for (const char* p = std::strstr(command.usage, "--"); p; p = std::strstr(p, "--")) {
        const char* end = p + 2;
        while (optionChar(*end))
            ++end;
        if (end > p + 2)
            list << QString::fromLatin1(p, end - p);
        p = end;
    }
    for (const QString& flag : command.valueFlags)
        list << flag;
    list << "--key"
         << "--lenient"
         << "--encoding"
         << "--help";
    // A value flag is usually named in the usage as well (relink's "--toc"), so it would otherwise
    // appear twice.
    list.removeDuplicates();
    return list;
}

void printCommandHelp(const Command& command)
{
    QTextStream out(stdout);
    out << "Usage: tarnbrook-cli " << command.usage << "\n\n" << command.summary << "\n";
    if (command.help)
        out << "\n" << command.help();
    out << "\nOptions every command takes: --key 1234ABCD, --lenient, --encoding NAME (see tarnbrook-cli --help)\n";
}

std::vector<Command>& registeredCommands()
{
    // This is a function-local static, so the list is built on the first call. It therefore exists
    // before any registering static runs, whatever order the translation units initialise in.
    static std::vector<Command> list;
    return list;
}

bool registerCommand(Command command)
{
    registeredCommands().push_back(std::move(command));
    return true;
}

QString Options::value(const QString& name) const
{
    // The first matching word wins. In {"--toc", "Main"} the following word is taken even if it is
    // another flag. In {"--toc=Main"} the part after "=" is taken. A "--toc" that is the last word
    // falls through and gives an empty string.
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

QString NamingFile(const QString& file, const QString& message)
{
    // The message is left alone when it already holds the file in either separator form, which
    // avoids "a.gde: a.gde: ...". An empty file name also leaves it unchanged.
    if (file.isEmpty() || message.contains(file) || message.contains(QDir::toNativeSeparators(file)))
        return message;
    return QString("%1: %2").arg(file, message);
}

uint32_t guideKey(const Options& options)
{
    // Without --key the build's key is used. A "--key" given without a value reaches ParseGuideKey
    // as an empty string.
    if (!options.has("--key"))
        return TB_GUIDE_KEY;
    const QString hex = options.value("--key");
    const std::optional<uint32_t> key = ParseGuideKey(hex);
    if (!key)
        throw Failure(
            QString("--key wants the 32-bit key as 8 hex digits (for example 1234ABCD), got \"%1\"").arg(hex));
    return *key;
}

} // namespace cli
