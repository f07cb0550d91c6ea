// The --style option shared by the commands that render nodes.
#pragma once
#include "cli/cli.h"
#include "render/render.h"

inline THighlightStyle styleOption(const cli::Options& o)
{
    const QString s = o.has("--style") ? o.value("--style").toLower() : QStringLiteral("fonts");
    if (s == "fonts")
        return THighlightStyle::FontStyles;
    if (s == "colours" || s == "colors")
        return THighlightStyle::Colours;
    throw cli::Failure(QString("--style wants fonts or colours, got \"%1\"").arg(o.value("--style")));
}
