#include "core/programmodule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

QString ProgramModuleFile(const QString& fileName)
{
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QDir::cleanPath(QFileInfo(exe).absolutePath() + QStringLiteral("/../" TB_MODULE_SUBDIR "/") + fileName);
}

void* LoadProgramModule(const QString& fileName, const char* symbol, QString& error)
{
    const QString file = ProgramModuleFile(fileName);
    void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = why ? QString::fromLocal8Bit(why) : file;
        return nullptr;
    }
    void* entry = dlsym(handle, symbol);
    if (!entry)
        error = QStringLiteral("%1 has no %2").arg(file, QLatin1StringView(symbol));
    return entry;
}
