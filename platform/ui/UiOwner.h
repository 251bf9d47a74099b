#pragma once
// The owner of the environment's window components (a data window owns its
// controls, the form editor's design surface its copies) and its name
// registry. An owned component is a QWidget or another object that also
// derives from TUiOwned; its owner is not its Qt parent:
//   - the owner frees the components it still holds when it goes, newest
//     first;
//   - a component that goes first (its Qt parent freed it, or it was deleted
//     by hand) leaves its owner's list by itself;
// so either may go first. Names are looked up with ASCII case ignored (the
// component names are identifiers); the registry keeps insertion order.

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

class TUiOwner;

class TUiOwned {
public:
  TUiOwned() = default;
  virtual ~TUiOwned();
  TUiOwned(const TUiOwned&) = delete;
  TUiOwned& operator=(const TUiOwned&) = delete;

  TUiOwner* Owner() const noexcept { return owner_; }
  const std::string& ComponentName() const noexcept { return componentName_; }
  // Sets the name only: uniqueness is the caller's (see TUiOwner::UniqueName).
  void SetComponentName(std::string Name) { componentName_ = std::move(Name); }

private:
  friend class TUiOwner;
  TUiOwner* owner_ = nullptr;
  std::string componentName_;
};

class TUiOwner {
public:
  TUiOwner() = default;
  // Frees the components still held, the newest first.
  virtual ~TUiOwner();
  TUiOwner(const TUiOwner&) = delete;
  TUiOwner& operator=(const TUiOwner&) = delete;

  // Takes Component over (from its former owner, if any).
  void Insert(TUiOwned& Component);
  // Gives Component up without freeing it.
  void Remove(TUiOwned& Component) noexcept;

  int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }
  TUiOwned* Component(int Index) const noexcept;
  // The first component named Name, ASCII case ignored; null when none.
  TUiOwned* FindComponent(std::string_view Name) const noexcept;
  // Base when no other component than Self holds it, else the first of
  // Base1, Base2, ... that none other holds (a name Self holds counts as free).
  std::string UniqueName(std::string_view Base, const TUiOwned* Self) const;

private:
  std::vector<TUiOwned*> components_;
};

// ASCII case ignored.
bool SameComponentName(std::string_view A, std::string_view B) noexcept;

} // namespace platform::ui
