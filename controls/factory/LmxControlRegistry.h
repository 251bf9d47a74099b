#pragma once
// The registry of control classes: every class a streamed form or the form
// designer may name, found by name (ASCII case ignored). The environment's
// registry (LmxControlClasses) holds the 29 registered classes; a class not
// yet built is named but has no maker, so Find gives none for it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace controls {

class ILmxMaskControl;

// Makes a control on Parent; MultiLine is for edits, the others ignore it.
using TLmxControlMaker = std::function<ILmxMaskControl*(QWidget* Parent, bool MultiLine)>;

class TLmxControlRegistry {
public:
  // A later registration of a name replaces the earlier one.
  void Register(std::string Name, TLmxControlMaker Maker);
  // The maker registered under Name, or null.
  const TLmxControlMaker* Find(std::string_view Name) const;
  // The registered names, in registration order.
  std::vector<std::string> Names() const;

private:
  struct TEntry {
    std::string Name;
    TLmxControlMaker Maker;
  };
  std::vector<TEntry> entries_;
};

// The names of the 29 registered control classes, in registration order.
const std::vector<std::string_view>& LmxRegisteredClassNames();

// The environment's registry: every registered class that is built.
const TLmxControlRegistry& LmxControlClasses();

} // namespace controls
