#include "runtime/printline/NvxPreparedLines.h"

namespace {

// Lines kept, places kept per line, and lines replaced at their place,
// before further ones are left unprepared.
constexpr size_t kMaxLines = 4096;
constexpr size_t kMaxPlaces = 256;
constexpr size_t kMaxReplaced = 64;

} // namespace

TNvxPreparedPlace* TNvxPreparedLine::At(int32_t Position) {
  const size_t count = places_.size();
  for (size_t i = 0; i < count; ++i) {
    const size_t at = (next_ + i) % count;
    if (places_[at].Position == Position) {
      next_ = at + 1;
      return &places_[at];
    }
  }
  if (count >= kMaxPlaces) return nullptr;
  TNvxPreparedPlace place;
  place.Position = Position;
  places_.push_back(place);
  next_ = 0;
  return &places_.back();
}

TNvxPreparedLines::TNvxPreparedLines() : kept_(kMaxLines, kMaxReplaced) {}

TNvxPreparedLines::~TNvxPreparedLines() = default;

TNvxPreparedLine* TNvxPreparedLines::Of(std::string_view Placed) {
  if (Placed.data() == nullptr || Placed.empty()) return nullptr;
  return kept_.Of(Placed.data(), Placed, [] { return std::make_unique<TNvxPreparedLine>(); });
}
