// The update module's entry: the table of services/updateapi.h over the check and the updater roles.
#include <QNetworkAccessManager>

#include "services/updateapi.h"
#include "services/updatemodule/updatecheck.h"

namespace {

void checkUpdate(const TUpdateServer& Server, bool Force, bool RunUpdate, const TRunningProgram& Program,
                 const TUpdateContext& Context, const TUpdateHost& Host, QObject& Owner, std::function<void()> Done)
{
    // An earlier call's manager, a direct child of Owner, is found and reused; otherwise a new one
    // is made with Owner as its parent, so Owner deletes it.
    auto* http = Owner.findChild<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly);
    if (!http)
        http = new QNetworkAccessManager(&Owner);
    CheckUpdate(Server, Force, RunUpdate, Program, Context, Host, *http, std::move(Done));
}

const TUpdateApi Api = {TB_UPDATE_API_VERSION, checkUpdate, AutoUpdateStartup};

} // namespace

// C linkage and default visibility keep the plain name tb_update_api for lookup; the table it
// returns is static and is never freed.
extern "C" __attribute__((visibility("default"))) const TUpdateApi* tb_update_api(void)
{
    return &Api;
}
