// Packs a Guide text file into a binary Guide with the build's key; stands in for "tarnbrook-cli convert"
// in builds that do not have that command.
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "core/zipstream.h"

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pack_help IN.gde OUT.gdz\n");
        return 1;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "pack_help: cannot open the files\n");
        return 1;
    }
    const QByteArray archive = ZipStream(in.readAll(), QFileInfo(out.fileName()).fileName());
    return out.write(archive) == archive.size() ? 0 : 1;
}
