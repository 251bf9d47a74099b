// The renderer interface's own behaviour: the page handler and the defaults.

#include <gtest/gtest.h>

#include "tests/runtime/RecordingRenderer.h"

namespace {

// Overrides only what the interface leaves abstract.
class MinimalRenderer : public nvxtest::RecordingRenderer {
public:
  using RecordingRenderer::RecordingRenderer;
  // The three overrides lead past the recording class to the interface itself. Without them the
  // tests below would check the recorder's answers instead of the defaults.
  ThvSize GetPageSize(int32_t PageNo) override { return ThvRenderer::GetPageSize(PageNo); }
  void BeginDoc() override { ThvRenderer::BeginDoc(); }
  void EndDoc() override { ThvRenderer::EndDoc(); }
};

TEST(RendererTest, RenderPageNeedsItsHandler) {
  MinimalRenderer renderer("R1");
  try {
    renderer.RenderPage(1);
    // FAIL leaves the test at once, so a RenderPage that returns quietly is not taken for success.
    // The name given to the constructor must appear in the message.
    FAIL() << "no exception";
  } catch (const EhvRendererError& error) {
    EXPECT_STREQ(error.what(), "Renderer R1 has no OnRenderPage event.");
  }
  int32_t rendered = 0;
  renderer.OnRenderPage = [&](ThvRenderer& Renderer, int32_t PageNo) {
    // The handler must receive the very object that renders, not a copy, along with the page
    // number unchanged.
    EXPECT_EQ(&Renderer, &renderer);
    rendered = PageNo;
  };
  renderer.RenderPage(3);
  EXPECT_EQ(rendered, 3);
}

TEST(RendererTest, TheDefaultsAre254DotsPerInchAndPagesOf1000By1000) {
  MinimalRenderer renderer;
  EXPECT_EQ(renderer.GetResolution(), (ThvPoint{254, 254}));
  EXPECT_EQ(renderer.GetPageSize(1), (ThvSize{1000, 1000}));
  EXPECT_EQ(renderer.GetPhysicalPageSize(1), (ThvSize{1000, 1000}));
  EXPECT_EQ(renderer.MapMode, ThvRenderMapMode::Pixels);
  renderer.BeginDoc();
  renderer.EndDoc();
  EXPECT_TRUE(renderer.Calls.empty()) << "the document brackets do nothing";
}

} // namespace
