// View > Encoding: the character set of an AmigaGuide database. Databases from other countries were written in
// their own Amiga character sets (ISO 8859-2 for Polish, ...); ISO 8859-1 stays the default. The choice is kept
// for each file, and reading the file again uses it.
#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include "core/amigaguide.h"
#include "core/crc.h"
#include "core/document.h"
#include "services/inifiles.h"
#include "viewer/mainform.h"

namespace {

const char* const EncodingSection = "AmigaGuideEncoding";

// The sets offered: the default first.
const char* const Encodings[] = {"ISO-8859-1",   "ISO-8859-2",   "ISO-8859-5", "ISO-8859-7",
                                 "ISO-8859-9",   "ISO-8859-15",  "KOI8-R",     "Windows-1250",
                                 "Windows-1251", "Windows-1252", "UTF-8"};

// Settings keys may not hold a path: the file is known by a checksum of its full path.
QString EncodingKey(const QString& N)
{
    const QString path = QFileInfo(N).absoluteFilePath();
    return QStringLiteral("F%1").arg(CRC32(path), 8, 16, QLatin1Char('0'));
}

bool IsAmigaGuideFile(const QString& N)
{
    QFile f(N);
    if (N.isEmpty() || !QFileInfo(N).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    return IsAmigaGuide(QByteArrayView(f.read(64 * 1024)));
}

} // namespace

QByteArray TMainForm::GuideEncoding(const QString& N) const
{
    return INI().ReadString(QLatin1String(EncodingSection), EncodingKey(N), QString()).toLatin1();
}

void TMainForm::SetGuideEncoding(const QString& N, const QByteArray& Encoding)
{
    if (Encoding.isEmpty() || Encoding == Encodings[0])
        INI().DeleteKey(QLatin1String(EncodingSection), EncodingKey(N));
    else
        INI().WriteString(QLatin1String(EncodingSection), EncodingKey(N), QString::fromLatin1(Encoding));
}

void TMainForm::BuildEncodingMenu()
{
    EncodingMenu = ViewMenu()->addMenu(QStringLiteral("Encoding"));
    auto* group = new QActionGroup(EncodingMenu);
    for (const char* name : Encodings) {
        QAction* item = EncodingMenu->addAction(QString::fromLatin1(name));
        item->setCheckable(true);
        item->setData(QByteArray(name));
        group->addAction(item);
    }
    // Only an AmigaGuide database has a choice; the menu shows what its file is read with.
    connect(EncodingMenu, &QMenu::aboutToShow, this, [this] {
        const QString file = FDocument ? FDocument->FileName : QString();
        const bool amiga = IsAmigaGuideFile(file);
        QByteArray current = amiga ? GuideEncoding(file) : QByteArray();
        if (current.isEmpty())
            current = Encodings[0];
        for (QAction* item : EncodingMenu->actions()) {
            item->setEnabled(amiga);
            item->setChecked(item->data().toByteArray() == current);
        }
    });
    connect(group, &QActionGroup::triggered, this, [this](QAction* item) {
        if (!FDocument || !IsAmigaGuideFile(FDocument->FileName))
            return;
        const QString file = FDocument->FileName;
        const QByteArray before = GuideEncoding(file);
        SetGuideEncoding(file, item->data().toByteArray());
        if (GuideEncoding(file) == before)
            return;
        const QString node = FNode ? FNode->NodeName : QString();
        Load(file, node);
        // Not read again (changes kept, or an error): the choice does not stick.
        if (!FDocument || FDocument->FileName != file)
            SetGuideEncoding(file, before);
    });
}
