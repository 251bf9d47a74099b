/*
 * Keeps the index definitions of a table. The setters store one value and report it with
 * Changed(false), while Add and Assign bracket several changes with BeginUpdate and EndUpdate,
 * also when one throws. Update has the data set supply the definitions, and Find raises an error
 * where the inherited lookup returns null.
 */
#include "platform/dataset/IndexDef.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace platform::dataset {

void TIndexDef::SetFields(std::string Fields) {
  fields_ = std::move(Fields);
  Changed(false);
}

void TIndexDef::SetDescFields(std::string Fields) {
  descFields_ = std::move(Fields);
  Changed(false);
}

void TIndexDef::SetCaseInsFields(std::string Fields) {
  caseInsFields_ = std::move(Fields);
  Changed(false);
}

void TIndexDef::SetExpression(std::string Expression) {
  expression_ = std::move(Expression);
  Changed(false);
}

void TIndexDef::SetOptions(TIndexOptions Options) {
  options_ = Options;
  Changed(false);
}

void TIndexDef::Assign(const TCollectionItem& Source) {
  const auto* def = dynamic_cast<const TIndexDef*>(&Source);
  // An item of another kind is left to the base class.
  if (def == nullptr) return TNamedItem::Assign(Source);
  Collection().BeginUpdate();
  try {
    // Set first, so that a throw here leaves the other values as they were.
    SetName(def->Name());
    fields_ = def->fields_;
    descFields_ = def->descFields_;
    caseInsFields_ = def->caseInsFields_;
    expression_ = def->expression_;
    options_ = def->options_;
    Changed(false);
  } catch (...) {
    Collection().EndUpdate();
    throw;
  }
  Collection().EndUpdate();
}

TIndexDef& TIndexDefs::Add(std::string Name, std::string Fields, TIndexOptions Options) {
  // Unlike TFieldDefs::Add, this makes no exception for an empty name.
  if (IndexOf(Name) >= 0) DatabaseErrorFmt(msg::kDuplicateName, Name, DataSet());
  BeginUpdate();
  TIndexDef* def = nullptr;
  try {
    def = &AddIndexDef();
    def->SetName(std::move(Name));
    // The option decides where the text goes: with ixExpression, "A+B" ends up in Expression and
    // Fields stays empty.
    if (Options.Contains(TIndexOption::ixExpression))
      def->SetExpression(std::move(Fields));
    else
      def->SetFields(std::move(Fields));
    def->SetOptions(Options);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  return *def;
}

TIndexDef& TIndexDefs::Find(std::string_view Name) const {
  TNamedItem* item = TDefCollection::Find(Name);
  if (item == nullptr) DatabaseErrorFmt(msg::kIndexNotFound, Name, DataSet());
  return static_cast<TIndexDef&>(*item);
}

void TIndexDefs::Update() {
  UpdateWith([this] {
    // Without a data set the list is left as it is.
    if (DataSet() != nullptr) DataSet()->UpdateIndexDefs();
  });
}

} // namespace platform::dataset
