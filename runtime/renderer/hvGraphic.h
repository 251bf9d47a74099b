#pragma once
// A picture that a renderer draws: decoded from a file or a blob by whoever
// hands it over (bitmap, metafile, GIF, JPEG). The renderer needs only its
// size; a renderer that draws pixels asks the concrete class for them.

#include <cstdint>

class ThvGraphic {
public:
  virtual ~ThvGraphic() = default;
  // Size in the graphic's own pixels.
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
};
