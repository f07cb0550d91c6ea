/*
 * Turns the reading and writing of Guides into calls that the commands share, with every failure
 * in the tool's one-line form. Options become reading options, reader exceptions become Failures
 * that name the file, and the line where the reader knows it. The writer's question about
 * characters without a Spectrum code is answered yes, and a note on stderr follows.
 */
#include "cli/guides.h"

#include <cstdio>
#include <vector>

#include "cli/cli.h"
#include "core/document.h"
#include "core/writer.h"

namespace cli {

TReadOptions readOptions(const Options& options)
{
    TReadOptions read;
    read.Lenient = options.has("--lenient");
    // "--encoding" given as the last word has no value and fails below; without the option, the
    // empty value is passed on as it stands.
    read.Encoding = options.value("--encoding").toLatin1();
    if (options.has("--encoding") && read.Encoding.isEmpty())
        throw Failure(QString("--encoding wants the name of a character set, for example ISO-8859-2"));
    return read;
}

std::unique_ptr<TDocument> loadGuide(const QString& file, uint32_t key, const TReadOptions& options)
{
    try {
        return LoadGuide(file, key, nullptr, options);
    } catch (const EUnknownDirective& e) {
        const QString where = e.Line() > 0 ? QString("%1:%2").arg(file).arg(e.Line()) : file;
        throw Failure(
            QString("%1: %2 (--lenient reads past directives this program does not know)").arg(where, e.message()));
    } catch (const EParserError& e) {
        const QString where = e.Line() > 0 ? QString("%1:%2").arg(file).arg(e.Line()) : file;
        throw Failure(QString("%1: %2").arg(where, e.message()));
    } catch (const TException& e) {
        throw Failure(NamingFile(file, e.message()));
    }
}

void keepToExit(std::unique_ptr<TDocument> doc)
{
    // Reachable through a pointer that is never freed, so leak checkers do not count it.
    static auto* kept = new std::vector<std::unique_ptr<TDocument>>;
    kept->push_back(std::move(doc));
}

void saveGuide(TDocument& doc, const QString& out, uint32_t key, bool keepLayout)
{
    QChar foreign;
    try {
        SaveGuide(
            doc, out,
            [&foreign](const QString&, QChar c) {
                // Records the character the writer asks about; returning true tells it to go on in
                // UTF-8.
                foreign = c;
                return true;
            },
            key, keepLayout);
    } catch (const TException& e) {
        throw Failure(QString("%1: %2").arg(out, e.message()));
    }
    // A null QChar means the writer never asked, so the file is in Spectrum bytes and no note is
    // printed.
    if (!foreign.isNull())
        std::fprintf(stderr,
                     "tarnbrook-cli: %s: written as UTF-8, since \"%s\" has no Spectrum code (the Next may "
                     "not read it)\n",
                     out.toLocal8Bit().constData(), QString(foreign).toUtf8().constData());
}

} // namespace cli
