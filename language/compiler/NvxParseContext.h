#pragma once
// What the compilers ask of the session they compile for.
//
// The compilers (language/compiler/NvxParse.h) resolve table and field names among the
// tables open in a session's slots and record their errors in the session's
// services. TNvxCompileContext is the small interface through which they ask
// for that: the services, a table's slot by its name (an alias is a name
// too), the relation in a slot, the slots that hold an open table, and the
// primary slot of the session's table-link model, which a compilation gives
// back as it found it.
//
// In a local session TNvxLocSessCompileContext (language/binding/NvxLocSessLanguage.h)
// answers it over the session's slots. TNvxRelationListContext answers from
// the process-wide relation list (storage/NvxRelationList.h): the relations
// installed under the services' session handle, found by their names.

#include <string_view>

#include "storage/NvxServicesSlots.h"

class TNvxRelation;
class TNvxServices;

class TNvxCompileContext {
public:
  virtual ~TNvxCompileContext() = default;

  // The session's services: error state, variable store, evaluator, outside routines.
  virtual TNvxServices& Services() = 0;
  // The slot of the open table (or alias) of that name, without regard to
  // case; 0 when none.
  virtual TNvxRltnIdx SlotByName(std::string_view Name) = 0;
  // The open relation in a slot; none for an empty slot or one outside 1 to 254.
  virtual TNvxRelation* RelationBySlot(TNvxRltnIdx Slot) = 0;
  // Every slot that holds an open relation.
  virtual TNvxRltnSet OpenSlots() = 0;
  // The primary slot of the session's table-link model.
  virtual TNvxRltnIdx PrimarySlot() = 0;
  virtual void SetPrimarySlot(TNvxRltnIdx Slot) = 0;
};

// The tables of the session whose handle the services carry, as the relation
// list holds them: a name is the relation's own name, or what the services'
// SlotByNameHook answers when the session installed one. The link model is
// the primary slot alone.
class TNvxRelationListContext : public TNvxCompileContext {
public:
  explicit TNvxRelationListContext(TNvxServices& Services) : services_(Services) {}

  TNvxServices& Services() override { return services_; }
  TNvxRltnIdx SlotByName(std::string_view Name) override;
  TNvxRelation* RelationBySlot(TNvxRltnIdx Slot) override;
  TNvxRltnSet OpenSlots() override;
  TNvxRltnIdx PrimarySlot() override { return primarySlot_; }
  void SetPrimarySlot(TNvxRltnIdx Slot) override { primarySlot_ = Slot; }

private:
  TNvxServices& services_;
  TNvxRltnIdx primarySlot_ = 0;
};
