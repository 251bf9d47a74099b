#include "runtime/printline/NvxPreparedLines.h"

namespace {

// Lines kept, places kept per line, and lines replaced at their place,
// before further ones are left unprepared.
constexpr size_t kMaxLines = 4096;
constexpr size_t kMaxPlaces = 256;
constexpr size_t kMaxReplacedLines = 64;

} // namespace

TNvxPreparedPlace* TNvxPreparedLine::At(int32_t Position) {
  const size_t count = places_.size();
  // The place found last, or the one behind it, is the usual answer.
  for (size_t at = last_; at < count && at <= last_ + 1; ++at)
    if (places_[at]->Position == Position) {
      last_ = at;
      return places_[at].get();
    }
  for (size_t at = 0; at < count; ++at)
    if (places_[at]->Position == Position) {
      last_ = at;
      return places_[at].get();
    }
  if (count >= kMaxPlaces) return nullptr;
  places_.push_back(std::make_unique<TNvxPreparedPlace>());
  places_.back()->Position = Position;
  last_ = count;
  return places_.back().get();
}

TNvxPreparedLines::TNvxPreparedLines() : kept_(kMaxLines, kMaxReplacedLines) {}

TNvxPreparedLines::~TNvxPreparedLines() = default;

TNvxPreparedLine* TNvxPreparedLines::Of(std::string_view Placed) {
  if (Placed.data() == nullptr || Placed.empty()) return nullptr;
  return kept_.Of(Placed.data(), Placed, [] { return std::make_unique<TNvxPreparedLine>(); });
}
