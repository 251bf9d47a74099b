/*
 * Forwards a page request to the host's handler, failing when none is set.
 */
#include "runtime/renderer/hvRenderer.h"

void ThvRenderer::RenderPage(int32_t PageNo) {
  if (!OnRenderPage) throw EhvRendererError("Renderer " + name_ + " has no OnRenderPage event.");
  OnRenderPage(*this, PageNo);
}
