// The preview on a screen of device pixel ratio 2: sharp from the first paint, not the exact
// image magnified until the first edit.

#include "editor/tests/TestServices.h"

#include <QTest>

namespace {

// Every screen of this executable has ratio 2: set before main() makes the application.
const bool kDenseScreens = qputenv("QT_SCALE_FACTOR", "2");

using DenseScreenTest = SealDialogTest;

TEST_F(DenseScreenTest, TheFirstPaintOfThePreviewIsSharp) {
    ASSERT_TRUE(kDenseScreens);
    ASSERT_EQ(dlg->devicePixelRatioF(), 2.0);
    // What the window shows before anything is edited, as the screen gets it.
    const QImage shown = Picture()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage sharp = dlg->SharpPreview(2.0).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(sharp.size(), QSize(396, 396));
    // The control's frame surrounds the image: find the image in what is shown.
    const int frame = (shown.width() - sharp.width()) / 2;
    ASSERT_GE(frame, 0);
    EXPECT_EQ(shown.copy(frame, frame, sharp.width(), sharp.height()), sharp);
    // The exact image is still what saving writes.
    EXPECT_EQ(Picture()->GetBitmap()->image.size(), QSize(198, 198));
}

} // namespace
