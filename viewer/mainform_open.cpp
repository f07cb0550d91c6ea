// Opening Guides from the wild: the offer to open a Guide anyway when the reader stops at a directive it does not
// know, and links that lead into another Guide file beside the current one (AmigaGuide's "file/node").
#include "core/amigaguide.h"
#include "core/document.h"
#include "services/prompts.h"
#include "tarnbrook_version.h"
#include "viewer/mainform.h"

std::unique_ptr<TDocument> TMainForm::ReadGuide(const QString& N)
{
    const uint32_t key = TB_GUIDE_KEY;
    TReadOptions options;
    options.Encoding = GuideEncoding(N);
    try {
        return LoadGuide(N, key, nullptr, options);
    } catch (const EUnknownDirective& e) {
        const QString question =
            ReaderErrorText(N, e) + QStringLiteral(". Open it anyway, ignoring what Tarnbrook does not understand?");
        if (!AskOpenAnyway(question))
            return nullptr;
    }
    options.Lenient = true;
    return LoadGuide(N, key, nullptr, options);
}

bool TMainForm::AskOpenAnyway(const QString& Question)
{
    return ConfirmDefYes(Question);
}

bool TMainForm::FollowFileLink(const QString& Anchor)
{
    if (!Anchor.startsWith(u'#') || !FDocument)
        return false;
    const std::optional<TFileLink> link = FileLinkTarget(FDocument->FileName, QStringView(Anchor).mid(1));
    if (!link)
        return false;
    Load(link->File, link->Node);
    if (FDocument && FDocument->FileName == link->File)
        SetLastFile(link->File);
    return true;
}
