// unpack: the exact bytes of a binary Guide's entry, to a file or to stdout.
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

#include "cli/cli.h"
#include "core/inputfile.h"
#include "core/zipstream.h"

namespace {

int Unpack(const cli::Options& o)
{
    if (o.args.isEmpty() || o.args.size() > 2)
        throw cli::Failure("usage: tarnbrook-cli unpack IN.gdz [OUT]");
    const QString in = o.args[0];
    if (const QString problem = InputFileProblem(in); !problem.isEmpty())
        throw cli::Failure(problem);
    QFile file(in);
    if (!file.open(QIODevice::ReadOnly))
        throw cli::Failure(QString("%1: cannot open: %2").arg(in, file.errorString()));
    // The entry is at most MaxGuideSize and deflate hardly grows any data, so a file far larger than that is no
    // binary Guide: refuse it rather than read it whole.
    if (file.size() > 2 * MaxGuideSize)
        throw cli::Failure(QString("%1: too large for a binary Guide").arg(in));
    const QByteArray archive = file.readAll();
    const QByteArray text = [&] {
        try {
            return UnzipStream(archive, QFileInfo(in).fileName(), cli::guideKey(o));
        } catch (const TException& e) {
            throw cli::Failure(QString("%1: %2").arg(in, e.message()));
        }
    }();

    if (o.args.size() == 1) {
        if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) != size_t(text.size()) ||
            std::fflush(stdout) != 0)
            throw cli::Failure("cannot write to standard output");
        return 0;
    }
    // The target is replaced only once all of it is written.
    QSaveFile out(o.args[1]);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        throw cli::Failure(QString("%1: cannot write: %2").arg(o.args[1], out.errorString()));
    return 0;
}

} // namespace

TB_CLI_COMMAND("unpack", "unpack IN.gdz [OUT]",
               "write the exact Guide text packed in a binary Guide (to stdout without OUT)", {}, Unpack);
