#pragma once
// The partners of one record in a relation field: the rows of its relation
// table as loaded, and the changes that editing made to them. The field's
// text is the partners' display texts joined by "/". Posting writes the
// difference between loaded and current ids (TNvxDataSet::UpdateRelations).

#include <cstdint>
#include <string>
#include <vector>

namespace nvx::dataset {

struct TNvxRelation {
  int32_t LoadedId = -1; // the partner's id as read; -1 for a partner added by editing
  int32_t CurrentId = 0; // 0 or less: removed
  std::string Text;      // the partner's display text (code page 1252)
};

class TNvxRelations {
public:
  void Add(int32_t Id, std::string Text) { items_.push_back({Id, Id, std::move(Text)}); }
  // The texts of the partners still present, "/" between them.
  std::string GetText() const;
  // Marks every partner removed, before a new text sets them again.
  void ResetIds() noexcept;
  // The Position-th partner becomes Id with Text; missing ones are added as new.
  void SetItem(size_t Position, int32_t Id, std::string Text);
  // After the rows were written: what is current counts as loaded.
  void MarkWritten() noexcept;
  const std::vector<TNvxRelation>& Items() const noexcept { return items_; }

private:
  std::vector<TNvxRelation> items_;
};

} // namespace nvx::dataset
