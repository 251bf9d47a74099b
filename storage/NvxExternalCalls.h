#pragma once
// The registry of routines in outside libraries of one session, as the engine
// sees it. The services object creates it through the language core's factory
// (storage/NvxLanguageCore.h) and owns it.

#include <functional>
#include <string_view>

#include "foundation/hvUtils.h"

class TExternalCalls : public TObject {
public:
  // The folder, ending in a separator, against which outside libraries are
  // resolved; the local session gives it the database's folder.
  virtual void SetBaseDirectory(std::string_view Dir) = 0;
  // Where the registry reports each library it loads (with its path) or
  // refuses; the local session passes its engine log. None by default.
  virtual void SetLoadLog(std::function<void(std::string_view Message)> /*Log*/) {}
};
