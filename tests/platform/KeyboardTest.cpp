/*
 * Tests the keyboard reached through CurrentKeyboard and the KeyQueue that can stand in for it.
 * Without an installation a null keyboard answers that no key is there; a KeyboardInstallation
 * puts a queue in its place for as long as it lives.
 */
#include "platform/Keyboard.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Keyboard, NullKeyboardHasNoKeys) {
  Keyboard& keyboard = CurrentKeyboard();
  EXPECT_FALSE(keyboard.PeekKey().has_value());
  EXPECT_FALSE(keyboard.TakeKey({WM_KEYDOWN, 'U'}));
  EXPECT_FALSE(keyboard.IsKeyDown(VK_CONTROL));
}

TEST(Keyboard, QueueTakesOnlyTheExpectedFirstMessage) {
  KeyQueue queue;
  queue.Post({WM_KEYDOWN, 'A'});
  queue.Post({WM_KEYDOWN, 'U'});

  EXPECT_FALSE(queue.TakeKey({WM_KEYDOWN, 'U'})) << "U is not first: A must stay";
  ASSERT_TRUE(queue.PeekKey().has_value());
  EXPECT_EQ(queue.PeekKey()->KeyCode, 'A');
  EXPECT_TRUE(queue.TakeKey({WM_KEYDOWN, 'A'}));
  EXPECT_TRUE(queue.TakeKey({WM_KEYDOWN, 'U'}));
  EXPECT_FALSE(queue.PeekKey().has_value());
}

TEST(Keyboard, KeyStateAndInstallation) {
  KeyQueue queue;
  queue.SetKeyDown(VK_CONTROL, true);
  {
    const KeyboardInstallation installation(queue);
    EXPECT_TRUE(CurrentKeyboard().IsKeyDown(VK_CONTROL));
    // Changes made after the installation must show, so the queue itself is consulted and not a
    // copy.
    queue.SetKeyDown(VK_CONTROL, false);
    EXPECT_FALSE(CurrentKeyboard().IsKeyDown(VK_CONTROL));
  }
  // The key is down again in the queue, so a queue still installed would answer true below.
  queue.SetKeyDown(VK_CONTROL, true);
  EXPECT_FALSE(CurrentKeyboard().IsKeyDown(VK_CONTROL)) << "the null keyboard is back";
}

} // namespace
} // namespace platform
