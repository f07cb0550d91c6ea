// The build's update server and the update's folders: what the programs hand the updater (the update module
// does not need them).
#include <QDir>
#include <QFileInfo>

#include "services/autoupdate.h"
#include "services/inifiles.h"
#include "tarnbrook_update.h"

TUpdateServer BuildUpdateServer()
{
    TUpdateServer s;
    s.Address = QStringLiteral(TB_UPDATE_URL);
    s.GUID = QStringLiteral(TB_UPDATE_GUID);
    s.PublicKey = QByteArray::fromBase64(QByteArrayLiteral(TB_UPDATE_PUBLIC_KEY));
    return s;
}

TUpdatePaths DefaultUpdatePaths(const QString& ProgramFile)
{
    TUpdatePaths p;
    p.BaseDir = QDir::tempPath() + QStringLiteral("/AutoUpdate-") + QString::number(UpdateUserId()) + u'/';
    p.TmpDir = p.BaseDir + QFileInfo(ProgramFile).completeBaseName() + u'/';
    p.LogFile = p.BaseDir + QStringLiteral("AutoUpdate.LOG");
    p.DevMachine = QDir(DevelopmentFolder()).exists();
    return p;
}
