// Components watching each other's end, and the GUID text form.

#include <gtest/gtest.h>

#include <memory>

#include "platform/Component.h"
#include "platform/Exception.h"
#include "platform/GuidText.h"

namespace {

// Holds a plain pointer to another component without owning it, and clears it when told that this
// very component is going away. Notices about others are ignored.
class Watcher : public platform::Component {
public:
  platform::Component* Watched = nullptr;

protected:
  void Notification(platform::Component& Other, Operation Op) override {
    if (Op == Operation::Remove && &Other == Watched) Watched = nullptr;
  }
};

// a->FreeNotification(*b) asks b to tell a when b ends, so destroying b clears a's pointer.
// Registering twice must do no harm.
TEST(ComponentTest, WhicheverGoesFirstTellsTheOther) {
  auto a = std::make_unique<Watcher>();
  auto b = std::make_unique<Watcher>();
  a->Watched = b.get();
  b->Watched = a.get();
  a->FreeNotification(*b);
  a->FreeNotification(*b); // once is enough
  b.reset();
  EXPECT_EQ(nullptr, a->Watched);
  auto c = std::make_unique<Watcher>();
  c->Watched = a.get();
  // Registering and then withdrawing must leave c untold. Its pointer therefore keeps the old
  // address after a is gone; it is compared with null but must not be dereferenced.
  c->FreeNotification(*a);
  c->RemoveFreeNotification(*a);
  a.reset();
  EXPECT_NE(nullptr, c->Watched); // no longer watching: not told
}

// Text is written in upper case and read in either case.
TEST(GuidTextTest, RoundTripsAndRefusesMalformedText) {
  const platform::Guid guid{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  EXPECT_EQ("{01234567-89AB-CDEF-0123-456789ABCDEF}", platform::GuidToString(guid));
  EXPECT_EQ(guid, platform::StringToGuid("{01234567-89ab-cdef-0123-456789abcdef}"));
  // The third text has no braces but is padded to 38 characters, the length of a valid one, so a
  // length check alone would not catch it. The others break the closing brace, a hyphen and a hex
  // digit.
  for (const char* bad : {"", "{01234567-89AB-CDEF-0123-456789ABCDEF", "01234567-89AB-CDEF-0123-456789ABCDEF00",
                          "{01234567-89AB-CDEF-0123_456789ABCDEF}", "{0123456G-89AB-CDEF-0123-456789ABCDEF}"})
    EXPECT_THROW(platform::StringToGuid(bad), platform::EConvertError) << bad;
}

} // namespace
