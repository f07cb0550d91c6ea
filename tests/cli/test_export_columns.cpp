// 80 columns on the web: the exported page of a node with a line of every kind is drawn by headless Chromium,
// and the screenshot shows each line on one row, from the first to the eightieth column of the page.
#include "columns.h"
#include "testutil.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "core/document.h"
#include "render/config.h"
#include "render/htmlexport.h"

namespace {

QString Chromium()
{
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

// The page drawn by the browser at a fixed size, or a null picture.
QImage Screenshot(const QString& chromium, const QString& page, const QString& profile)
{
    const QString png = page + QStringLiteral(".png");
    QProcess p;
    p.start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
                       "--force-device-scale-factor=1", "--window-size=900,2600", "--user-data-dir=" + profile,
                       "--screenshot=" + png, QUrl::fromLocalFile(page).toString()});
    p.waitForFinished(120000);
    return QImage(png);
}

// The rectangle of the colour in the picture.
QRect Extent(const QImage& image, QRgb colour)
{
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                r |= QRect(x, y, 1, 1);
    return r;
}

} // namespace

TEST(ExportColumns, EightyColumnsFitInTheBrowserInEveryStyle)
{
    const QString chromium = Chromium();
    if (chromium.isEmpty())
        GTEST_SKIP() << "no Chromium to draw the pages";
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("columns.gde"));
    ASSERT_TRUE(testutil::writeFile(file, columns::Guide()));
    TDocument doc(file);

    for (const THighlightStyle style : {THighlightStyle::FontStyles, THighlightStyle::Colours}) {
        const QString name = style == THighlightStyle::FontStyles ? "fonts" : "colours";
        TConfig colours;
        colours.Reset();
        colours.UnderLineLinks = false; // an underline would stand apart from its text as a row of its own
        THTMLExportOptions options;
        options.Style = style;
        options.Config = &colours;
        const QString site = tmp.filePath(name);
        ExportHTML(doc, site, options);
        const QString page = site + QStringLiteral("/index.html");

        // The page is drawn with its navigation links hidden, so that every row of ink is a line of the node.
        // Where the 80 columns are: the same page with an area 80 characters of its font wide painted red.
        QByteArray html = testutil::readFile(page);
        html.replace("</style>", "nav{visibility:hidden}\n</style>");
        const QString measured = site + QStringLiteral("/measured.html");
        ASSERT_TRUE(testutil::writeFile(measured, html));
        html.replace("</style>", ".page{background:#ff0000;width:80ch !important}\n</style>");
        const QString marked = site + QStringLiteral("/marked.html");
        ASSERT_TRUE(testutil::writeFile(marked, html));
        const QRect area = Extent(Screenshot(chromium, marked, tmp.filePath("profile")), 0xFF0000);
        ASSERT_TRUE(area.isValid()) << name.toStdString();

        const QImage shot = Screenshot(chromium, measured, tmp.filePath("profile"));
        ASSERT_FALSE(shot.isNull());
        ASSERT_LT(area.bottom(), shot.height() - 1) << "the whole page must be on the screenshot";
        const QString keep = qEnvironmentVariable("TB_SCREENSHOT_DIR");
        if (!keep.isEmpty())
            shot.save(QDir(keep).filePath("export-columns-" + name + ".png"));
        const QRgb background = style == THighlightStyle::Colours ? colours.BackgroundColor : 0xFFFFFF;
        const auto bands = columns::Bands(shot, shot.rect(), background);
        const QStringList faults = columns::Check(bands, area.left(), area.width() / 80.0);
        EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << ":\n" << faults.join(u'\n').toStdString();
        EXPECT_TRUE(columns::GraphicsInTheSpectrumFont(shot, bands, background)) << name.toStdString();
    }
}
