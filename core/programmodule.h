#pragma once
// Modules the programs load when they first need them (ImageMagick, ...), so that neither program links their
// libraries. They lie in lib/tarnbrook/modules beside the running program's bin folder: the installed tree and the
// build folder are laid out alike (every program of the build lies one folder down).
#include <QString>

// The full path of the module called fileName ("tarnbrook-magick.so") for the running program.
QString ProgramModuleFile(const QString& fileName);
// The same for the program file programFile (in PREFIX/bin): PREFIX/lib/tarnbrook/modules/fileName.
QString ModuleFileOf(const QString& programFile, const QString& fileName);

// Loads the module (never closed: what it made may live as long as the process) and returns the address of its
// entry symbol; null when either fails, with the loader's reason in error.
void* LoadProgramModule(const QString& fileName, const char* symbol, QString& error);
// The same for the module file at the full path file.
void* LoadModuleFile(const QString& file, const char* symbol, QString& error);

// The table of functions a module's entry gives (an entry without arguments; the table's first member is its
// int Version), loaded from the full path file; null when the module cannot be loaded or its table is of another
// version than the program's, with the reason in error.
template <class Table>
const Table* LoadModuleTable(const QString& file, const char* symbol, int version, QString& error)
{
    using Entry = const Table* (*)();
    const auto entry = reinterpret_cast<Entry>(LoadModuleFile(file, symbol, error));
    if (!entry)
        return nullptr;
    const Table* table = entry();
    if (!table || table->Version != version) {
        error = QStringLiteral("%1 is of another version of the program").arg(file);
        return nullptr;
    }
    return table;
}
