// From a PNG on disk to a Next screen in the Guide: Import Image, the ZX button, the conversion window's choice,
// OK in both windows, and the stored picture shown in a node.
#include <QBuffer>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/blobs.h"
#include "core/document.h"
#include "mainform_fixture.h"
#include "render/picturestore.h"
#include "render/render.h"
#include "testutil.h"
#include "zx/magick.h"
#include "zx/makescreen.h"
#include "zx/ui/imageform.h"
#include "zx/ui/makespectrumform.h"
#include "modal.h"

using namespace apptest;

using testutil::WaitFor;

namespace {

// A 400×300 gradient saved as PNG bytes in memory: red grows with x, green with y, and blue stays
// at 90. For example, pixel (200,150) is qRgb(127,127,90).
QByteArray Photo()
{
    QImage image(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            image.setPixel(x, y, qRgb(x * 255 / 400, y * 255 / 300, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ConversionImport : public MainFormTest {};

} // namespace

TEST_F(ConversionImport, EveryTargetGoesFromAPngIntoTheGuideAndItsNodes)
{
    // Without the ImageMagick program the ZX button cannot convert, so the whole test is skipped
    // rather than failed.
    if (!QFileInfo::exists(zx::Magick()))
        GTEST_SKIP() << "the ZX button needs ImageMagick";
    TestForm& f = Start();
    f.Load(QDir(TB_TEST_DATA).filePath("viewer/noindex.gde"), QString());
    QTemporaryDir dir;
    const QString file = dir.filePath("photo.png");
    testutil::writeFile(file, Photo());
    ASSERT_TRUE(ImageForm);

    // Each target gets its own name (Pic0, Pic1, …), so the BLOBs stored in earlier rounds stay
    // apart.
    for (int target = 0; target < zx::TargetCount; ++target) {
        SCOPED_TRACE(zx::TargetInfo(zx::TTarget(target)).Name);
        const QString name = QString("Pic%1").arg(target);
        // These steps are queued before ImportImageBtnClick and run from the event loop while that
        // call waits on the import window. The inner single-shot, queued before the ZX click,
        // answers the conversion window in the same way.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(WaitFor([] { return ImageForm && ImageForm->isVisible(); }));
            ImageForm->BrowseFile(file);
            ASSERT_TRUE(ImageForm->ZXBtn->isEnabled());
            // The conversion window opens over the import window: choose the target, wait, OK.
            QTimer::singleShot(0, [target] {
                ASSERT_TRUE(WaitFor([] { return MakeSpectrumForm() && MakeSpectrumForm()->isVisible(); }));
                TMakeSpectrumForm* conv = MakeSpectrumForm();
                conv->TargetRes()->button(target)->click();
                // OK is pressed only once the conversion is no longer busy and has a result; an
                // earlier OK would have nothing to store.
                ASSERT_TRUE(WaitFor([conv] { return !conv->Busy() && conv->Result(); }));
                conv->OkBtn()->click();
            });
            ImageForm->ZXBtn->click();
            ImageForm->ImageName->setText(name);
            ImageForm->OkBtn->click();
        });
        f.ImportImageBtnClick();

        TBLOB* b = f.Document()->GetBLOB(name);
        ASSERT_TRUE(b);
        // Each target stores a fixed number of bytes, given by its StoredSize.
        EXPECT_EQ(b->Data.size(), zx::TargetInfo(zx::TTarget(target)).StoredSize);

        // A node showing it gets the picture the Next shows.
        TMemoryPictureStore store;
        TRenderOptions o;
        o.Pictures = &store;
        o.BLOBs = [&](const QString& n) -> std::optional<QByteArray> {
            const TBLOB* blob = f.Document()->GetBLOB(n);
            return blob ? std::optional<QByteArray>(blob->Data) : std::nullopt;
        };
        // A one-line node with only the @IMAGE of the new BLOB is rendered, so the picture store
        // receives the decoded picture under that name.
        ToHTML({"@IMAGE \"DATA:" + name + "\""}, o);
        ASSERT_TRUE(store.Find(name));
        // The 640×256 4-bit screen is shown at 640×512. Both 320×256 targets are shown at 320×256,
        // and every other target at 256×192.
        const QSize expected = target == zx::T640x256x4bit                                  ? QSize(640, 512)
                               : target == zx::T320x256x9bit || target == zx::T320x256x8bit ? QSize(320, 256)
                                                                                            : QSize(256, 192);
        EXPECT_EQ(store.Find(name)->Image.size(), expected);
    }
}
