/*
 * Splits a command line into positional parameters, boolean switches and value switches. Parse
 * does this by scanning one line of text character by character, and SetArguments by matching each
 * already-split argument against a switch pattern. Both rebuild Parms with the program path at
 * index 0, while the two switch dictionaries are made on first store and keep entries from earlier
 * parses. JoinArguments writes the one-line form that Parse reads back, which SetArguments keeps
 * in CmdLine for a later SingleCharParm reparse. InitCommandLine builds the process-wide parser
 * that the free ParamStr and Switch shorthands consult.
 */
#include "services/commandline.h"

#include <QCoreApplication>
#include <QRegularExpression>

const QChar TCommandLineParser::Marker = QChar(1);

std::unique_ptr<TCommandLineParser> CommandLine;

namespace {

// Switch names are kept with a to z upper-cased; only those letters, so lookups match what was stored.
QString UpperName(const QString& Name)
{
    QString s = Name;
    // Subtracting 32 maps a..z onto A..Z, so "outDir2" becomes "OUTDIR2" and other characters pass
    // through.
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return s;
}

} // namespace

QString TCommandLineParser::DefaultProgramPath()
{
    // Without a QCoreApplication the path cannot be asked for, so Parms[0] is then empty.
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

TCommandLineParser::TCommandLineParser(const QString& CommandLine, const QString& ProgramPath)
    : FProgramPath(ProgramPath)
{
    Parse(CommandLine);
}

void TCommandLineParser::Parse(const QString& CommandLine)
{
    CmdLine = CommandLine.trimmed();
    const QString line = CmdLine + u' '; // the blank ends the last item
    // Index 0 always holds the program path, so the first real parameter is Parms[1] and
    // ParamCount subtracts one.
    Parms = QStringList{FProgramPath};

    // The dictionaries stay unset until something is stored, so ParamStr and Switch can return
    // Default without a lookup.
    const auto StoreBool = [this](const QString& name, bool value) {
        if (!BooleanSwitches)
            BooleanSwitches.emplace();
        BooleanSwitches->insert(name, value);
    };
    const auto StoreValue = [this](const QString& name, const QString& value) {
        if (!ValueSwitches)
            ValueSwitches.emplace();
        ValueSwitches->insert(name, value);
    };
    QString name, value;
    // Runs when a blank ends state 4. With a switch name, the value is stored only if non-empty,
    // so "/N=" leaves nothing. Otherwise the text is a parameter, kept even when empty, as `""`
    // gives.
    const auto EndOfItem = [&] {
        if (!name.isEmpty()) {
            if (!value.isEmpty())
                StoreValue(name, value);
        } else {
            Parms.append(value);
        }
    };

    // For "/OUT=a b": '/' enters 3, "OUT" builds the name, '=' enters 4, 'a' is the value, the
    // blank stores OUT=a, and "b" becomes Parms[1].
    int state = 0;
    for (const QChar c : line) {
        switch (state) {
        case 0: // between items
            if (c == u' ')
                break;
            // Name and value are cleared only here, at the start of an item, so every item begins
            // empty.
            name.clear();
            value.clear();
            if (c == u'/')
                state = 3;
            else if (c == u'"')
                state = 1;
            else {
                value = c;
                state = 4;
            }
            break;
        case 1: // inside a parameter that began with a quote
        case 2: // inside a quoted section of a value
            // A closing quote leads to state 4, not 0, so text right after it continues the same
            // item: `"a b"c` gives the parameter "a bc".
            if (c == u'"')
                state = 4;
            else
                value += c;
            break;
        case 3: // switch name
            // A name ended by a blank is a bare switch, stored as true with Marker as its value.
            if (c == u' ') {
                StoreBool(name, true);
                StoreValue(name, QString(Marker));
                state = 0;
            } else if (c == u'/') {
                StoreBool(name, true);
                state = 0;
            } else if (c == u'=' || c == u':' || c == u'"') {
                // '=' and ':' both start the value, and so does a quote, which is not kept itself.
                state = 4;
            } else if (c == u'+' || c == u'-') {
                // The sign gives both a boolean and its own text as the value: "/LOG-" stores
                // false and "-".
                StoreBool(name, c == u'+');
                StoreValue(name, QString(c));
                state = 0;
            } else {
                // Characters are upper-cased as they arrive, so the one-letter test compares
                // against the upper-case SingleCharParms.
                name += UpperName(QString(c));
                // With 'O' registered, "/Ofile" yields O=file; without it, the same text is one
                // bare switch named OFILE.
                if (name.size() == 1 && SingleCharParms.contains(name))
                    state = 4;
            }
            break;
        case 4: // plain value
            if (c == u' ') {
                EndOfItem();
                state = 0;
            } else if (c == u'"') {
                state = 2;
            } else if (c != u'/') { // a slash outside quotes is dropped
                value += c;
            }
            break;
        }
    }
    // The end marker was read like any blank; inside quotes it went into the value.
    if (state == 1) {
        // States 3 and 4 always return to 0 on the added blank, so only an unclosed quote (1 or 2)
        // is still open here, and chop removes that blank from the value. An unclosed leading
        // quote gives a parameter only if text followed it.
        value.chop(1);
        if (!value.isEmpty())
            Parms.append(value);
    } else if (state == 2) {
        value.chop(1);
        EndOfItem();
    }
}

void TCommandLineParser::SetArguments(const QStringList& Arguments)
{
    // Capture 1 is the name, 2 the sign, and 3 the value after '=' or ':'. DotMatchesEverything
    // lets a value span line breaks.
    static const QRegularExpression switchForm(QStringLiteral("^/([A-Za-z0-9_]+)(?:([+-])|[=:](.*))?$"),
                                               QRegularExpression::DotMatchesEverythingOption);
    // CmdLine holds the joined form so that SingleCharParm can reparse these arguments with Parse.
    CmdLine = JoinArguments(Arguments);
    Parms = QStringList{FProgramPath};
    for (const QString& a : Arguments) {
        const QRegularExpressionMatch m = switchForm.match(a);
        // Anything else, such as "/" alone or "/a.b", is kept whole as a parameter.
        if (!m.hasMatch()) {
            Parms.append(a);
            continue;
        }
        const QString name = UpperName(m.captured(1));
        // Both dictionaries are made for any matching switch, even one like "/N=" that stores
        // nothing.
        if (!BooleanSwitches)
            BooleanSwitches.emplace();
        if (!ValueSwitches)
            ValueSwitches.emplace();
        // As in Parse, "/N=x" stores only the value and no boolean, while "/N=" stores nothing.
        if (m.hasCaptured(3)) {
            if (!m.captured(3).isEmpty())
                ValueSwitches->insert(name, m.captured(3));
        } else if (m.hasCaptured(2)) {
            BooleanSwitches->insert(name, m.captured(2) == u"+");
            ValueSwitches->insert(name, m.captured(2));
        } else {
            BooleanSwitches->insert(name, true);
            ValueSwitches->insert(name, QString(Marker));
        }
    }
}

QString TCommandLineParser::ParamStr(int Index, const QString& Default) const
{
    // Negative or past-the-end indexes give Default.
    return Index >= 0 && Index < Parms.size() ? Parms[Index] : Default;
}

QString TCommandLineParser::ParamStr(const QString& Name, const QString& Default) const
{
    if (!ValueSwitches)
        return Default;
    // A bare switch returns the one-character Marker rather than an empty text, so it differs from
    // an absent switch whose Default is empty.
    return ValueSwitches->value(UpperName(Name), Default);
}

bool TCommandLineParser::Switch(const QString& Name, bool Default) const
{
    if (!BooleanSwitches)
        return Default;
    return BooleanSwitches->value(UpperName(Name), Default);
}

void TCommandLineParser::SingleCharParm(QChar Letter)
{
    // This is the same upper-casing as UpperName, so the stored letter matches the name built in
    // state 3.
    if (Letter >= u'a' && Letter <= u'z')
        Letter = QChar(Letter.unicode() - 32);
    if (!SingleCharParms.contains(Letter))
        SingleCharParms += Letter;
    // Reparsing keeps what the first pass stored: "/Ofile" parsed before 'O' was registered leaves
    // OFILE next to the new O=file.
    Parse(CmdLine);
}

QStringList TCommandLineParser::Switches() const
{
    // QHash keys come in no fixed order, not in command-line order.
    return BooleanSwitches ? BooleanSwitches->keys() : QStringList();
}

QStringList TCommandLineParser::Params() const
{
    return ValueSwitches ? ValueSwitches->keys() : QStringList();
}

QString Trim(const QString& S)
{
    qsizetype b = 0, e = S.size();
    // Codes up to 32 cover the blank and all control characters, including Marker (1).
    while (b < e && S[b].unicode() <= 32)
        ++b;
    while (e > b && S[e - 1].unicode() <= 32)
        --e;
    return S.mid(b, e - b);
}

QString StripProgramPath(const QString& Line)
{
    // A quoted program path ends at the next quote, and the text after it keeps its leading blank,
    // which Parse trims. With no closing quote, or no blank, there are no arguments and the result
    // is empty.
    if (Line.startsWith(u'"')) {
        const qsizetype close = Line.indexOf(u'"', 1);
        return close < 0 ? QString() : Line.mid(close + 1);
    }
    const qsizetype blank = Line.indexOf(u' ');
    return blank < 0 ? QString() : Line.mid(blank + 1);
}

QString JoinArguments(const QStringList& Arguments)
{
    // A switch: "/" and a plain name, then nothing, "+", "-", or "=" / ":" and a value.
    static const QRegularExpression switchForm(QStringLiteral("^/([A-Za-z0-9_]+)(?:([+-])|([=:])(.*))?$"),
                                               QRegularExpression::DotMatchesEverythingOption);
    // The parser has no escape for a quote, so a quote inside an argument cannot be passed on; it is left out.
    const auto Quote = [](QString s) { return u'"' + s.remove(u'"') + u'"'; };
    // Quoting a slash keeps Parse from starting a switch or dropping it. An empty argument becomes
    // `""` so it survives as an empty parameter.
    const auto NeedsQuotes = [](const QString& s) {
        return s.isEmpty() || s.contains(u' ') || s.contains(u'/') || s.contains(u'"') || s.contains(u'\t');
    };

    QStringList parts;
    for (const QString& a : Arguments) {
        const QRegularExpressionMatch m = switchForm.match(a);
        if (m.hasMatch()) {
            // Capture 3 is the separator, so "/OUT=my file" becomes /OUT="my file", which Parse
            // reads back as OUT=my file.
            QString s = u'/' + m.captured(1) + m.captured(2) + m.captured(3);
            const QString v = m.captured(4);
            if (!v.isEmpty())
                s += NeedsQuotes(v) ? Quote(v) : v;
            parts.append(s);
        } else {
            parts.append(NeedsQuotes(a) ? Quote(a) : a);
        }
    }
    return parts.join(u' ');
}

void InitCommandLine(const QStringList& Arguments)
{
    // The application's own path is preferred; without an application object the first argument is
    // used.
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                            : Arguments.isEmpty()        ? QString()
                                                         : Arguments.first();
    // The system hands over every argument whole: a file name from the file manager keeps its quotes, blanks and
    // '%' signs, which a round trip through one line of text would lose.
    CommandLine = std::make_unique<TCommandLineParser>(QString(), program);
    // Parsing an empty line first leaves Parms holding only the program path, and Arguments[0] is
    // skipped here.
    CommandLine->SetArguments(Arguments.mid(1));
}

QString ParamStr(const QString& SwitchName, const QString& Default)
{
    return CommandLine ? CommandLine->ParamStr(SwitchName, Default) : Default;
}

QString ParamStr(int Index, const QString& Default)
{
    return CommandLine ? CommandLine->ParamStr(Index, Default) : Default;
}

bool Switch(const QString& Name, bool Default)
{
    // Without a parser this gives false whatever Default is, unlike the two ParamStr shorthands.
    return CommandLine ? CommandLine->Switch(Name, Default) : false;
}
