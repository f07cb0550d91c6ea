/*
 * Builds a module's path from the program file's folder and loads it: the library is opened with
 * every symbol resolved at once, one symbol is looked up, and any failure returns null with the
 * reason in error.
 */
#include "core/programmodule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

QString ModuleFileOf(const QString& programFile, const QString& fileName)
{
    // cleanPath folds the "/.." so the path leaves the program's bin folder for its sibling.
    return QDir::cleanPath(QFileInfo(programFile).absolutePath() + QStringLiteral("/../" TB_MODULE_SUBDIR "/") +
                           fileName);
}

QString ProgramModuleFile(const QString& fileName)
{
    // On Linux, /proc/self/exe links to the running program's file.
    return ModuleFileOf(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), fileName);
}

void* LoadProgramModule(const QString& fileName, const char* symbol, QString& error)
{
    return LoadModuleFile(ProgramModuleFile(fileName), symbol, error);
}

void* LoadModuleFile(const QString& file, const char* symbol, QString& error)
{
    // RTLD_NOW makes unresolved symbols fail here, not at a later call.
    void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        // dlerror may give null, so the file name stands as the reason.
        error = why ? QString::fromLocal8Bit(why) : file;
        return nullptr;
    }
    void* entry = dlsym(handle, symbol);
    if (!entry)
        error = QStringLiteral("%1 has no %2").arg(file, QLatin1StringView(symbol));
    return entry;
}
