#pragma once
// The print-out's host callbacks drawn on one page renderer, for as long as
// the object lives: what the scripting host does with its current renderer.
//
// The document and page callbacks bracket the renderer's document and pages;
// every page starts in the current font (BeginDocument resets it to Arial,
// 10 points, no style); TextOut moves the pen to the position and draws
// there; Bold, Italic and Font change the current font. Pictures need a
// decoder that this layer has not and draw nothing. Exceptions of the
// renderer pass through to the print-out's caller.
//
// Only one may be installed at a time (the table is process-wide); the
// destructor puts the defaults back.

#include <cstdint>
#include <string>

#include "runtime/renderer/hvRenderer.h"

class TNvxRendererOutput {
public:
  explicit TNvxRendererOutput(ThvRenderer& Renderer);
  ~TNvxRendererOutput();
  TNvxRendererOutput(const TNvxRendererOutput&) = delete;
  TNvxRendererOutput& operator=(const TNvxRendererOutput&) = delete;

private:
  void ApplyFont();

  ThvRenderer& renderer_;
  std::u16string fontName_ = u"Arial";
  int32_t fontSize_ = 10;
  ThvFontStyles fontStyle_;
};
