// tarnbrook-cli make-screen: an ordinary picture (or the picture of a Spectrum/Next file) converted to a Spectrum
// or Next screen, written in its stored form or as the PNG of what the Next shows.
#include <QBuffer>
#include <QColor>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>

#include "cli/cli.h"
#include "core/inputfile.h"
#include "zx/containers.h"
#include "zx/imageimport.h"
#include "zx/makescreen.h"

namespace {

// The same usage text serves the registration and the usage error in run.
const char* const Usage = "make-screen IN OUT --target T [--dither D] [--resample R] [--boxing COLOUR]";

// QSaveFile replaces path only on commit, so a failed open or short write leaves an existing file
// untouched.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw cli::Failure(QString("Cannot write \"%1\": %2").arg(path, file.errorString()));
}

// Spectrum and Next files go through ImportScreen, and any other file goes through Qt's image
// reader. Both paths end at the same null-image check.
QImage readPicture(const QString& in)
{
    if (const QString problem = InputFileProblem(in); !problem.isEmpty())
        throw cli::Failure(problem);
    QImage image;
    if (zx::IsSpectrumFile(in)) {
        std::optional<zx::TImportScreen> found;
        try {
            // The chooser never returns an index. A file with several screens therefore fails with
            // advice instead of one being picked.
            found = zx::ImportScreen(in, [](const QList<zx::TScreen>&) -> int {
                throw cli::Failure(QString("That tape holds several screens; take one out first with "
                                           "\"tarnbrook-cli screen IN --index N\""));
            });
        } catch (const TException& e) {
            throw cli::Failure(cli::NamingFile(in, e.message()));
        }
        // When nothing was found the image stays null and the check at the end reports it.
        if (found)
            image.loadFromData(found->Picture);
    } else {
        QImageReader reader(in);
        reader.setAutoTransform(true); // a photo's EXIF orientation, as browsers show it
        // Refused before any of the pixels are read, at the import's limit.
        const QSize size = reader.size();
        // The product is taken in 64 bits because 50000 x 50000 overflows an int. An invalid size,
        // where the reader cannot tell it beforehand, skips this check.
        if (size.isValid() && qint64(size.width()) * size.height() > zx::MaxImportPixels)
            throw cli::Failure(QString("The picture \"%1\" is too large: %2 x %3 pixels (at most %4 million)")
                                   .arg(in)
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(zx::MaxImportPixels / (1024 * 1024)));
        // A damaged file may still decode partly; the picture readers say so only as a warning.
        static QString damage;
        // damage is static because qInstallMessageHandler takes a plain function, which only a
        // lambda without captures converts to. It is cleared on each call.
        damage.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                // Only non-debug messages of the image I/O categories are kept, and only the first
                // of them.
                if (type != QtDebugMsg && context.category && QByteArray(context.category).startsWith("qt.gui.imageio"))
                    damage = damage.isEmpty() ? message : damage;
            });
        image = reader.read();
        // The previous handler is restored right after reading, so later messages go where they
        // went before.
        qInstallMessageHandler(previous);
        // A bad checksum in an ancillary chunk (text, time, ...) costs no pixel: libpng leaves the chunk out.
        static const QRegularExpression ancillary(QStringLiteral("\\b[a-z][A-Za-z]{3}: CRC error"));
        // Only an ancillary checksum error with a decoded picture is a note. Any other damage
        // fails, even when part of the picture decoded.
        if (!damage.isEmpty() && !image.isNull() && ancillary.match(damage).hasMatch())
            std::fprintf(stderr, "tarnbrook-cli: note: %s: %s; the picture itself is intact\n", qPrintable(in),
                         qPrintable(damage));
        else if (!damage.isEmpty())
            throw cli::Failure(QString("The picture \"%1\" is damaged: %2").arg(in, damage));
        if (image.isNull())
            throw cli::Failure(QString("Cannot read the picture \"%1\": %2").arg(in, reader.errorString()));
    }
    if (image.isNull())
        throw cli::Failure(QString("Cannot read the picture \"%1\"").arg(in));
    return image;
}

QString names(const QList<zx::TListEntry>& list)
{
    QStringList out;
    for (const auto& e : list)
        out << e.Text;
    return out.join(", ");
}

// Lookup order: the target's boxing colours, then the Spectrum names, then QColor::fromString.
// Names are compared ignoring case and the first match wins.
QRgb boxingColour(const QString& text, zx::TTarget target, bool sourceIsScreen)
{
    for (const zx::TNamedColor& c : zx::BoxingColors(target, sourceIsScreen))
        if (c.Name.compare(text, Qt::CaseInsensitive) == 0)
            return c.Color;
    // The Spectrum colours by name also for the Next targets, and any colour Qt knows (#RRGGBB, SVG names).
    for (const zx::TNamedColor& c : zx::SpectrumBoxingColors(target))
        if (c.Name.compare(text, Qt::CaseInsensitive) == 0)
            return c.Color;
    const QColor colour = QColor::fromString(text);
    if (!colour.isValid())
        throw cli::Failure(
            QString("Unknown boxing colour \"%1\" (a name such as Black or \"ZX Blue\", or #RRGGBB)").arg(text));
    return colour.rgb();
}

// The --help text is built from the target, dither and resample lists, so it follows them when
// they change.
QString Help()
{
    QString text = "  --target T        the screen to make, one of:\n";
    for (int t = 0; t < zx::TargetCount; ++t) {
        const zx::TTargetInfo& info = zx::TargetInfo(zx::TTarget(t));
        const QString name = QString::fromUtf8(info.Name), caption = QString::fromUtf8(info.Caption);
        // The window's caption is added only when it differs from the target's name.
        text += QString("                      %1  %2 bytes%3\n")
                    .arg(name.leftJustified(14))
                    .arg(info.StoredSize)
                    .arg(caption == name ? QString() : QString(", the window's %1").arg(caption));
    }
    text += "  --dither D        " + names(zx::DitherList(true)) + "\n";
    // These are the targets that are offered only the shorter dither list, named in one line.
    QStringList fewer;
    for (int t = 0; t < zx::TargetCount; ++t)
        if (!zx::FullDitherList(zx::TTarget(t)))
            fewer << QString::fromUtf8(zx::TargetInfo(zx::TTarget(t)).Name);
    text += "                    (" + fewer.join(", ") + " take " + names(zx::DitherList(false)) + ")\n";
    // The long list of resample methods, a few to a line.
    QStringList methods;
    for (const zx::TListEntry& e : zx::ResampleList())
        methods << e.Text;
    text += "  --resample R      ";
    // Seven methods go on each line. For example, 16 methods make lines of 7, 7 and 2.
    // Continuation lines are indented 20 spaces, and every line but the last ends in a comma.
    for (qsizetype i = 0; i < methods.size(); i += 7)
        text +=
            (i ? "                    " : "") + methods.mid(i, 7).join(", ") + (i + 7 < methods.size() ? ",\n" : "\n");
    text += "  --boxing COLOUR   the colour of the bars around a picture of another shape: a Spectrum colour\n"
            "                    such as Black or \"ZX Blue\", or #RRGGBB\n"
            "OUT ending in .png gets the picture the Next shows; any other name gets the stored form.\n";
    return text;
}

int run(const cli::Options& o)
{
    if (o.args.size() != 2)
        throw cli::Failure(QString("usage: tarnbrook-cli %1").arg(Usage));
    // The target names in these messages are written out by hand. They are not taken from the
    // target list.
    if (!o.has("--target"))
        throw cli::Failure(QString("--target is missing: one of 320x256x9bit, 320x256x8bit, 256x192x9bit, "
                                   "256x192x8bit, 640x256x4bit, scr"));
    const std::optional<zx::TTarget> target = zx::TargetByName(o.value("--target"));
    if (!target)
        throw cli::Failure(QString("Unknown target \"%1\": one of 320x256x9bit, 320x256x8bit, 256x192x9bit, "
                                   "256x192x8bit, 640x256x4bit, scr")
                               .arg(o.value("--target")));

    zx::TConvertOptions options;
    options.Target = *target;
    if (o.has("--dither")) {
        // The dither list depends on the target, so a dither accepted for one target can be
        // refused for another. -1 marks "not found", and of several matches the last wins.
        const QList<zx::TListEntry> offered = zx::DitherList(zx::FullDitherList(*target));
        options.Dither = -1;
        for (const auto& e : offered)
            if (e.Text.compare(o.value("--dither"), Qt::CaseInsensitive) == 0)
                options.Dither = e.Code;
        if (options.Dither < 0)
            throw cli::Failure(QString("Unknown dither \"%1\" for %2: one of %3")
                                   .arg(o.value("--dither"), zx::TargetInfo(*target).Name, names(offered)));
    }
    if (o.has("--resample")) {
        options.Resample = -1;
        for (const auto& e : zx::ResampleList())
            if (e.Text.compare(o.value("--resample"), Qt::CaseInsensitive) == 0)
                options.Resample = e.Code;
        if (options.Resample < 0)
            throw cli::Failure(QString("Unknown resample method \"%1\": one of %2")
                                   .arg(o.value("--resample"), names(zx::ResampleList())));
    }

    const QString in = o.args[0], out = o.args[1];
    const QImage source = readPicture(in);
    // Whether the source is already such a screen changes the boxing colours offered. That is why
    // --boxing is read only after the picture.
    const bool sourceIsScreen = zx::Is256x192x4bit(source, zx::NormalIntensity);
    if (o.has("--boxing"))
        options.Boxing = boxingColour(o.value("--boxing"), *target, sourceIsScreen);

    // An empty result means the conversion was stopped, and this is reported as a failure.
    const std::optional<zx::TConversion> result = zx::MakeScreen(source, options);
    if (!result)
        throw cli::Failure(QString("The conversion was stopped"));
    // The suffix is compared ignoring case, so "OUT.PNG" also gets a PNG. The PNG is made in
    // memory first, so writeFile gets only complete data.
    if (QFileInfo(out).suffix().compare("png", Qt::CaseInsensitive) == 0) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!result->Picture.save(&buffer, "PNG"))
            throw cli::Failure(QString("Cannot make the PNG picture"));
        writeFile(out, png);
    } else {
        writeFile(out, result->Data);
    }
    return 0;
}

} // namespace

TB_CLI_COMMAND("make-screen", Usage,
               "convert a picture to a Spectrum/Next screen (stored form, or .png of what the Next shows)",
               {"--target", "--dither", "--resample", "--boxing"}, run, false, Help);
