// Where the frame puts new child windows over a copy of the sample project:
// the previews of jobs and reports cascade after the windows open before
// them, unless a place of theirs is stored.
#include "shell/frame/LmxFrameFrm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QCoreApplication>
#include <QStyle>

#include "platform/ui/MdiHost.h"
#include "tests/shell/frame/SampleFrameTest.h"

namespace frameplacementtest {
namespace {

// The height of a new job or report preview.
constexpr int kPreviewHeight = 560;

class FramePlacementTest : public frametest::SampleFrameTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    // An area a little taller than a new preview, as in a 1280 x 780 frame on a desktop.
    frame_->resize(1280, 780);
    QCoreApplication::sendPostedEvents();
    frame_->resize(1280, 780 - frame_->MdiArea().viewport()->height() + kPreviewHeight + 16);
    QCoreApplication::sendPostedEvents();
    ASSERT_NO_FATAL_FAILURE(OpenSampleProject());
    ASSERT_TRUE(frame_->Runner().CompileApplication(false)) << frametest::DialogRecordsText(driver_);
  }

  // A preview nearly as tall as the area, opened while a data window stands
  // at the area's top-left, steps on from it (shrunk into the room there)
  // instead of covering it; closed and opened again it comes back where it
  // was left.
  void PreviewCascadesAndComesBackToItsPlace(const char* Name, int32_t Kind) {
    TLmxStandardForm* data = Open("Kunden.Kundenformular", 4, 0);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->pos(), QPoint(0, 0));
    const int step = data->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, data);
    TLmxStandardForm* preview = Preview(Name, Kind);
    ASSERT_NE(preview, nullptr);
    const QRect area = frame_->MdiArea().viewport()->rect();
    EXPECT_EQ(preview->pos(), QPoint(step, step)) << "one step on from the data window";
    EXPECT_TRUE(area.contains(preview->geometry()));
    EXPECT_GE(preview->height(), kPreviewHeight - step) << "shrunk by no more than the step";

    const QRect left(70, 10, 500, 400);
    preview->setGeometry(left);
    ASSERT_TRUE(frame_->CloseWindow(*preview));
    preview = Preview(Name, Kind);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->geometry(), left) << "its stored place";
    EXPECT_EQ(driver_.Unanswered(), 0) << frametest::DialogRecordsText(driver_);
  }
};

TEST_F(FramePlacementTest, AReportPreviewCascadesAfterTheDataWindowAndComesBackToItsPlace) {
  PreviewCascadesAndComesBackToItsPlace("Kunden.Kundenbericht", kLmxReportKind);
}

TEST_F(FramePlacementTest, AJobPreviewCascadesAfterTheDataWindowAndComesBackToItsPlace) {
  PreviewCascadesAndComesBackToItsPlace("Kunden.Kundenliste", kLmxJobKind);
}

} // namespace
} // namespace frameplacementtest
