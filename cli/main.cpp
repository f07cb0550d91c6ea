#include "cli.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "core/zipstream.h"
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
        << "  " << QString("--key 1234ABCD").leftJustified(44)
        << " key of binary Guides packed under another key: the 32-bit value as 8 hex digits\n"
        << "  " << QString().leftJustified(44) << " (this build's key is "
        << QString("%1").arg(TB_GUIDE_KEY, 8, 16, QChar('0')).toUpper() << ")\n";
    out << "  " << QString("--lenient").leftJustified(44)
        << " read past directives Tarnbrook does not know: @PREVIOUS as @PREV, others kept as they stand\n";
    out << "  " << QString("--encoding NAME").leftJustified(44)
        << " the character set of AmigaGuide databases (default ISO-8859-1; for example ISO-8859-2)\n";
    out << "\nEach command's options: tarnbrook-cli COMMAND --help\n";
}
} // namespace

QStringList commandOptions(const Command& command)
{
    // The options a command names in its usage and the ones every command takes.
    static const QRegularExpression option(QStringLiteral("--[a-z0-9-]+"));
    QStringList list;
    for (auto it = option.globalMatch(QString::fromUtf8(command.usage)); it.hasNext();)
        list << it.next().captured();
    for (const QString& flag : command.valueFlags)
        list << flag;
    list << "--key"
         << "--lenient"
         << "--encoding"
         << "--help";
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

bool needsGui(const char* name)
{
    const auto& list = commands();
    return std::any_of(list.begin(), list.end(), [&](const Command& c) { return c.gui && qstrcmp(c.name, name) == 0; });
}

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

QString NamingFile(const QString& file, const QString& message)
{
    if (file.isEmpty() || message.contains(file) || message.contains(QDir::toNativeSeparators(file)))
        return message;
    return QString("%1: %2").arg(file, message);
}

uint32_t guideKey(const Options& options)
{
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

namespace {
// A Guide of some megabytes becomes hundreds of thousands of small strings; on the 4 KiB pages of a fresh heap,
// faulting them in costs more than reading them. Let the heap grow in large steps backed by huge pages where the
// kernel offers them (pages are still only taken when touched).
void PrepareHeap()
{
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr size_t Step = size_t(64) << 20;
    mallopt(M_MMAP_THRESHOLD, int(2 * Step)); // keep big blocks on the heap, so the step below lands there
    mallopt(M_TOP_PAD, int(Step));
    mallopt(M_TRIM_THRESHOLD, int(4 * Step));
    void* reserve = malloc(Step);
    if (!reserve)
        return;
    const auto page = uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<uintptr_t>(reserve) + page - 1) & ~(page - 1);
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    free(reserve);
#endif
}
} // namespace

int main(int argc, char* argv[])
{
    PrepareHeap();
    // Commands that lay out text need fonts, which only a GUI application has; the offscreen platform needs no
    // display. It is given no arguments, so that it takes none of the command's words (such as --style) as its own.
    std::unique_ptr<QCoreApplication> application;
    QStringList arguments;
    if (argc > 1 && cli::needsGui(argv[1])) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        static int guiArgc = 1;
        application = std::make_unique<QGuiApplication>(guiArgc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
        arguments = application->arguments();
    }
    QCoreApplication::setApplicationName("tarnbrook-cli");
    QCoreApplication::setApplicationVersion(TB_VERSION);
    const QStringList argsAll = arguments.mid(1);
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
    const QStringList valueFlags = QStringList(it->valueFlags) << "--key"
                                                               << "--encoding";
    const QStringList known = cli::commandOptions(*it);
    for (int i = 1; i < argsAll.size(); ++i) {
        const QString& a = argsAll[i];
        if (a == "--help" || a == "-h") {
            cli::printCommandHelp(*it);
            return 0;
        }
        if (a.startsWith("--") && a.size() > 2) {
            // A misspelt option would otherwise be taken without a word and change nothing.
            const QString name = a.section(u'=', 0, 0);
            if (!known.contains(name)) {
                std::fprintf(stderr, "tarnbrook-cli %s: unknown option \"%s\"; its options are %s\n", it->name,
                             qPrintable(name), qPrintable(known.join(", ")));
                return 1;
            }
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
