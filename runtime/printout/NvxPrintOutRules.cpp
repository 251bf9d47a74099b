// Horizontal and vertical rules, and the rule blocks that span a page.

#include "runtime/printout/NvxPrintOut.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Invariant.h"
#include "runtime/printout/NvxDeviceUnits.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"

namespace {

constexpr int32_t kInvisibleRule = -32766; // ends below this draw nothing
constexpr int32_t kStartChain = -2;

} // namespace

int32_t TNvxPrintOut::LineStartX() const noexcept {
  return geometry_.X == 0 ? geometry_.LeftMargin : geometry_.X;
}

// The nearest vertical rule less than DX away wins; otherwise X itself comes back, clamped. With
// DX 10 and rules at 95 and 108, X 100 gives 95.
int16_t TNvxPrintOut::SnapToVerticalRule(int32_t X) const noexcept {
  int32_t best = X;
  int32_t bestDistance = geometry_.DX;
  for (const TVerticalRule& rule : ruleState_.Rules) {
    const int32_t distance = std::abs(rule.X - X);
    if (distance < bestDistance) {
      best = rule.X;
      bestDistance = distance;
    }
  }
  return NvxClampDevice(best);
}

void TNvxPrintOut::DrawLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  if (toFile_) return;
  const TNvxPrintOutCallbacks& host = NvxPrintOutCallbacks();
  host.MoveTo(X1 + geometry_.ColumnOffset, Y1);
  host.LineTo(X2 + geometry_.ColumnOffset, Y2);
}

// A positive End is a scaled distance from the line start, 0 reaches for the next vertical rule to
// the right, and a negative one stops at the chain position; without such a rule or chain the
// right edge serves. Below kInvisibleRule only the state moves on.
void TNvxPrintOut::HorizontalRule(int32_t End) {
  const int32_t halfDY = geometry_.DY / 2;
  // Repeated calls on one line must share one height. With DY 20 and Y 100, an unsnapped rule lies
  // at 110 and Y becomes 120; the next call finds a distance of 10, below 11, so it stays at 110
  // and leaves Y alone.
  const bool snapped = geometry_.Y != 0 && std::abs(ruleState_.LastRuleY - geometry_.Y) < halfDY + 1;
  const int16_t ruleY = snapped ? ruleState_.LastRuleY : NvxClampDevice(int32_t{geometry_.Y} + halfDY);
  const int16_t startX = SnapToVerticalRule(geometry_.X == 0 ? geometry_.LeftMargin + geometry_.DX / 2 : geometry_.X);
  const int32_t rightEdge = int32_t{geometry_.PageWidth} + geometry_.DX / 2 - geometry_.RightMargin;
  if (End >= kInvisibleRule) {
    int32_t endX = rightEdge;
    if (End < 0 && ruleState_.ChainX != 0) endX = ruleState_.ChainX - geometry_.DX / 2;
    // X is left half a character past the end, so the next call can snap back to this vertical
    // rule; the strict comparison then passes over it to the following one.
    if (End == 0) {
      for (const TVerticalRule& rule : ruleState_.Rules)
        if (rule.X > startX) endX = std::min<int32_t>(endX, rule.X);
      geometry_.X = NvxClampDevice(endX + geometry_.DX / 2);
    }
    if (End > 0) endX = SnapToVerticalRule(LineStartX() + ScaleX(End));
    DrawLine(startX, ruleY, endX, ruleY);
  }
  ruleState_.BlockStartY = ruleY;
  ruleState_.LastRuleY = ruleY;
  if (!snapped) geometry_.Y = NvxClampDevice(int32_t{geometry_.Y} + geometry_.DY);
  if (End == kStartChain) ruleState_.ChainX = NvxClampDevice(LineStartX());
}

void TNvxPrintOut::AddVerticalRule() {
  if (geometry_.X == 0) geometry_.X = geometry_.LeftMargin;
  const int16_t x = NvxClampDevice(int32_t{geometry_.X} + geometry_.DX / 2);
  std::vector<TVerticalRule>& rules = ruleState_.Rules;
  const bool known = std::any_of(rules.begin(), rules.end(), [x](const TVerticalRule& r) { return r.X == x; });
  if (!known && static_cast<int32_t>(rules.size()) < kNvxMaxVerticalRules) {
    // Starting at a horizontal rule less than a line away lets the two lines meet.
    const bool nearRule =
        ruleState_.LastRuleY != 0 && std::abs(int32_t{geometry_.Y} - ruleState_.LastRuleY) < geometry_.DY;
    rules.push_back(TVerticalRule{x, nearRule ? ruleState_.LastRuleY : geometry_.Y});
  }
  geometry_.X = NvxClampDevice(int32_t{geometry_.X} + geometry_.DX);
}

void TNvxPrintOut::EndVerticalRules() {
  const int32_t blockEnd = ruleState_.BlockStartY != 0 ? ruleState_.BlockStartY : geometry_.Y;
  for (const TVerticalRule& rule : ruleState_.Rules) DrawLine(rule.X, rule.StartY, rule.X, blockEnd + 2);
  ClearRules();
}

// Distance is the space to the next rule, not to this one. With ChainX 100, DX 10 and a scaled
// Distance of 300, this rule stands at 105 and ChainX becomes 400.
void TNvxPrintOut::VerticalRuleAt(int32_t Distance) {
  if (ruleState_.ChainX == 0) {
    HorizontalRule(kInvisibleRule - 1);
    ruleState_.ChainX = NvxClampDevice(LineStartX());
  }
  geometry_.X = ruleState_.ChainX;
  AddVerticalRule();
  ruleState_.ChainX = NvxClampDevice(int32_t{ruleState_.ChainX} + ScaleX(Distance));
}

// LastRuleY survives, so a later horizontal rule can still snap to it.
void TNvxPrintOut::ClearRules() noexcept {
  ruleState_.Rules.clear();
  ruleState_.BlockStartY = 0;
  ruleState_.ChainX = 0;
}

void TNvxPrintOut::SaveRules(bool Draw) {
  // With LastRuleY equal to a nonzero Y, the HorizontalRule call below snaps and draws at Y
  // without advancing it.
  if (Draw) {
    ruleState_.BlockStartY = geometry_.Y;
    ruleState_.LastRuleY = geometry_.Y;
    for (TVerticalRule& rule : ruleState_.Rules) rule.StartY = geometry_.Y;
  }
  savedRules_.push_back(ruleState_);
  if (Draw && !ruleState_.Rules.empty()) HorizontalRule(-1);
}

// The order matters: HorizontalRule sets BlockStartY, which EndVerticalRules takes as the lower
// end of the restored rules.
void TNvxPrintOut::RestoreRules() {
  NVX_INVARIANT(!savedRules_.empty());
  if (savedRules_.empty()) return;
  ruleState_ = std::move(savedRules_.back());
  savedRules_.pop_back();
  if (ruleState_.Rules.empty()) return;
  HorizontalRule(-1);
  EndVerticalRules();
}
