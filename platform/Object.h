#pragma once
// Root of the system's class hierarchy: every object that an owning list may
// hold or free derives from it, so that deleting through the root is sound.

namespace platform {

class Object {
public:
  Object() = default;
  virtual ~Object() = default;

protected:
  // Objects are handled through references; copying is left to classes that mean it.
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
};

} // namespace platform
