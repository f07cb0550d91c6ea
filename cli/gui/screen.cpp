// tarnbrook-cli screen: the picture of a Spectrum or Next file as PNG (GIF when it flashes).
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>

#include "cli/cli.h"
#include "core/inputfile.h"
#include "zx/containers.h"
#include "zx/magick.h"
#include "zx/screen.h"

namespace {

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed open, a
// short write or a failed commit leaves any earlier file at that path untouched.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw cli::Failure(QString("Cannot write \"%1\": %2").arg(path, file.errorString()));
}

// The picture in the format OUT's extension names: a PNG for ".png" (a flashing screen's first frame, with a note),
// a GIF for ".gif"; any other extension is refused rather than filled with bytes it does not name.
QByteArray pictureFor(const QString& out, const QByteArray& picture)
{
    // Lower-cased, so "OUT.PNG" and "out.Gif" are taken as PNG and GIF.
    const QString suffix = QFileInfo(out).suffix().toLower();
    QByteArray bytes;
    if (suffix == "png") {
        bytes = zx::PictureAsPNG(picture);
        // The note is printed only when the conversion gave bytes; an empty result fails just
        // below instead.
        if (zx::IsGIF(picture) && !bytes.isEmpty())
            std::fprintf(stderr,
                         "tarnbrook-cli: the screen flashes; %s shows its first frame (a .gif keeps the "
                         "flashing)\n",
                         qPrintable(QFileInfo(out).fileName()));
    } else if (suffix == "gif") {
        bytes = zx::PictureAsGIF(picture);
    } else {
        throw cli::Failure(QString("\"%1\": OUT must end in .png or .gif").arg(out));
    }
    if (bytes.isEmpty())
        throw cli::Failure(QString("Cannot write the picture as \"%1\"").arg(out));
    return bytes;
}

int listScreens(const QString& in)
{
    // The extension is checked before the file is opened, so a non-tape file fails with a message
    // about --list rather than a reader error.
    if (QFileInfo(in).suffix().compare("tap", Qt::CaseInsensitive) != 0)
        throw cli::Failure(QString("--list works on tape files (.tap)"));
    if (const QString problem = InputFileProblem(in); !problem.isEmpty())
        throw cli::Failure(problem);
    zx::TAP tape(in);
    const QList<zx::TScreen> screens = zx::TapeScreens(tape);
    if (screens.isEmpty())
        throw cli::Failure(QString("No recognizable SCREEN$ in that .TAP file"));
    QTextStream out(stdout);
    // One line per screen: its 1-based number (the one --index takes), its name and its offset,
    // tab-separated.
    for (int i = 0; i < screens.size(); ++i)
        out << (i + 1) << '\t' << screens[i].Name << '\t' << screens[i].Offset << '\n';
    return 0;
}

int screen(const cli::Options& o);

// Any TException from the readers, from any step of screen, is turned into a Failure that names
// IN.
int run(const cli::Options& o)
{
    // The readers' messages ("Not a valid ZX Spectrum SCREEN Image") are the window's; here they name the file.
    try {
        return screen(o);
    } catch (const TException& e) {
        throw cli::Failure(cli::NamingFile(o.args.value(0), e.message()));
    }
}

int screen(const cli::Options& o)
{
    if (o.args.isEmpty() || o.args.size() > 2)
        throw cli::Failure(QString("usage: tarnbrook-cli screen IN [OUT] [--list] [--index N] [--raw OUT.scr]"));
    const QString in = o.args[0];
    if (o.has("--list"))
        return listScreens(in);
    if (o.has("--preview")) {
        // What the open dialog's preview shows for the file.
        const QByteArray picture = zx::PreviewPicture(in);
        if (picture.isEmpty())
            throw cli::Failure(QString("No preview for \"%1\"").arg(in));
        QString out = o.args.value(1);
        if (out.isEmpty()) {
            const QFileInfo info(in);
            out = info.path() + "/" + info.completeBaseName() + (zx::IsGIF(picture) ? ".gif" : ".png");
        }
        writeFile(out, pictureFor(out, picture));
        return 0;
    }

    // Checked here, before any file is read: "--index 0", "--index -2" or "--index x" all fail.
    int index = 0; // 1-based; 0 when not given
    if (o.has("--index")) {
        bool ok = false;
        index = o.value("--index").toInt(&ok);
        if (!ok || index < 1)
            throw cli::Failure(QString("--index wants a screen number from 1 (see --list)"));
    }
    // The picker gets a file's list of screens and answers with a 0-based position. Without
    // --index it fails and names the count; with --index 3 on a tape of two screens it fails with
    // "There is no screen 3 on that tape; it holds 2"; with --index 2 it answers 1.
    const auto picker = [index](const QList<zx::TScreen>& screens) -> int {
        if (index == 0)
            throw cli::Failure(
                QString("That .TAP file holds %1 screens; choose one with --index N (see --list)").arg(screens.size()));
        if (index > screens.size())
            throw cli::Failure(
                QString("There is no screen %1 on that tape; it holds %2").arg(index).arg(screens.size()));
        return index - 1;
    };
    const std::optional<zx::TImportScreen> found = zx::ImportScreen(in, picker);
    // ImportScreen found no picture: the command ends with status 1 and prints nothing of its own.
    if (!found)
        return 1;
    // A separate check on the Screens list that comes back with the result: --index 2 on a file
    // with one screen fails here. --index 1 is never refused here.
    if (index > 1 && found->Screens.size() < index)
        throw cli::Failure(QString("There is no screen %1 on that file").arg(index));

    // --raw writes the screen's own bytes, and only for the "SCR" kind. When OUT is not given, the
    // command stops after the raw file; with OUT it also writes the picture.
    if (o.has("--raw")) {
        const QString raw = o.value("--raw");
        if (raw.isEmpty())
            throw cli::Failure(QString("--raw wants a file name"));
        if (found->Kind != "SCR")
            throw cli::Failure(
                QString("--raw writes Spectrum screens only; this file holds a %1 picture").arg(found->Kind));
        writeFile(raw, found->Data);
        if (o.args.size() < 2)
            return 0;
    }
    QString out = o.args.value(1);
    // The default OUT lies beside IN, with its base name and an extension chosen by the picture: a
    // flashing screen from /tmp/game.tap becomes /tmp/game.gif, any other /tmp/game.png.
    if (out.isEmpty()) {
        const QFileInfo info(in);
        out = info.path() + "/" + info.completeBaseName() + (zx::IsGIF(found->Picture) ? ".gif" : ".png");
    }
    writeFile(out, pictureFor(out, found->Picture));
    return 0;
}

} // namespace

// The value flags --index and --raw take the next word as their value; --list and --preview stand
// alone.
TB_CLI_COMMAND("screen", "screen IN [OUT] [--list|--preview] [--index N] [--raw OUT.scr]",
               "picture of a Spectrum/Next file (scr slr shr shc sl2 nxi nex sna z80 tap) as PNG or GIF",
               {"--index", "--raw"}, run);
