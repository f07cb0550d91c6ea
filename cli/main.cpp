#include <QCoreApplication>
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

#include "cli.h"
#include "core/programmodule.h"
#include "module.h"
#include "tarnbrook_version.h"

namespace {
void PrintHelp(const std::vector<cli::Command>& moduleCommands, const QString& moduleError)
{
    auto list = cli::registeredCommands();
    list.insert(list.end(), moduleCommands.begin(), moduleCommands.end());
    std::sort(list.begin(), list.end(),
              [](const cli::Command& a, const cli::Command& b) { return qstrcmp(a.name, b.name) < 0; });
    QTextStream out(stdout);
    out << "tarnbrook-cli " TB_VERSION " - the command-line companion of Tarnbrook, the Guide viewer and editor\n\n"
        << "Usage: tarnbrook-cli COMMAND [ARGUMENTS] [OPTIONS]\n"
        << "       tarnbrook-cli --help | --version\n\nCommands:\n";
    for (const auto& c : list)
        out << "  " << QString::fromUtf8(c.usage).leftJustified(44) << " " << c.summary << "\n";
    if (!moduleError.isEmpty()) {
        QStringList missing;
        for (const char* name : cli::GuiModuleCommands)
            missing << QString::fromLatin1(name);
        out << "\nUnavailable: " << missing.join(", ") << "; they need the module " << cli::GuiModuleFile
            << ", which cannot be loaded: " << moduleError << "\n";
    }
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

const cli::GuiModule* LoadGuiModule(QString& error)
{
    void* entry = LoadProgramModule(QString::fromLatin1(cli::GuiModuleFile), cli::GuiModuleEntry, error);
    return entry ? reinterpret_cast<cli::GuiModuleEntryFunction>(entry)() : nullptr;
}

const cli::Command* FindCommand(const std::vector<cli::Command>& list, const QString& name)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const cli::Command& c) { return name == c.name; });
    return it == list.end() ? nullptr : &*it;
}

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
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool help = argc < 2 || first == "--help" || first == "-h" || first == "help";
    // The program's own commands need no Qt GUI; the module with the others is loaded only for one of those or to
    // list them all.
    const cli::Command* command = help ? nullptr : FindCommand(cli::registeredCommands(), first);
    const cli::GuiModule* module = nullptr;
    QString moduleError;
    if (!command && first != "--version") {
        module = LoadGuiModule(moduleError);
        if (module && !help)
            command = FindCommand(*module->commands, first);
    }
    // Commands that lay out text need fonts, which only a GUI application has (the module makes it, on the offscreen
    // platform). It is given no arguments, so that it takes none of the command's words (such as --style) as its own.
    std::unique_ptr<QCoreApplication> application;
    QStringList arguments;
    if (command && command->gui) {
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        static int guiArgc = 1;
        application.reset(module->makeApplication(guiArgc, argv));
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
        arguments = application->arguments();
    }
    QCoreApplication::setApplicationName("tarnbrook-cli");
    QCoreApplication::setApplicationVersion(TB_VERSION);
    const QStringList argsAll = arguments.mid(1);
    if (help) {
        PrintHelp(module ? *module->commands : std::vector<cli::Command>(), moduleError);
        return argsAll.isEmpty() ? 1 : 0;
    }
    if (argsAll[0] == "--version") {
        std::printf("tarnbrook-cli %s\n", TB_VERSION);
        return 0;
    }
    if (!command) {
        const bool inModule = std::any_of(std::begin(cli::GuiModuleCommands), std::end(cli::GuiModuleCommands),
                                          [&](const char* name) { return first == name; });
        if (inModule && !module)
            std::fprintf(stderr, "tarnbrook-cli: \"%s\" needs the module %s, which cannot be loaded: %s\n",
                         qPrintable(first), cli::GuiModuleFile, qPrintable(moduleError));
        else
            std::fprintf(stderr, "tarnbrook-cli: unknown command \"%s\" (see tarnbrook-cli --help)\n",
                         qPrintable(argsAll[0]));
        return 1;
    }
    cli::Options options;
    const QStringList valueFlags = QStringList(command->valueFlags) << "--key"
                                                                    << "--encoding";
    const QStringList known = cli::commandOptions(*command);
    for (int i = 1; i < argsAll.size(); ++i) {
        const QString& a = argsAll[i];
        if (a == "--help" || a == "-h") {
            cli::printCommandHelp(*command);
            return 0;
        }
        if (a.startsWith("--") && a.size() > 2) {
            // A misspelt option would otherwise be taken without a word and change nothing.
            const QString name = a.section(u'=', 0, 0);
            if (!known.contains(name)) {
                std::fprintf(stderr, "tarnbrook-cli %s: unknown option \"%s\"; its options are %s\n", command->name,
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
        return command->run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnbrook-cli: %s\n", e.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "tarnbrook-cli: unexpected failure\n");
        return 1;
    }
}
