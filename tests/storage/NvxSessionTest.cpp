/*
 * Checks the list that owns sessions and hands out one-based handles for them, and the
 * process-wide functions on top of it. The test sessions write each Done call and each destruction
 * into a journal, from which the tests read what was ended, what was freed and in which order.
 * Ending comes before freeing on removal, on clearing and when the list itself goes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "storage/NvxSession.h"

namespace {

// What happened to the test sessions, in order.
struct SessionJournal {
  std::vector<int> Done;   // ids of the sessions whose Done ran
  std::vector<int> Freed;  // ids of the sessions freed
};

class TestSession : public TNvxSession {
public:
  // The journal is held by reference and the destructor still writes to it, so it must outlive the
  // session.
  TestSession(SessionJournal& journal, int id, bool open = false) : journal_(journal), id_(id), open_(open) {}
  ~TestSession() override { journal_.Freed.push_back(id_); }

  bool IsOpen() override { return open_; }
  int16_t Init(int16_t) override { return 0; }
  void Done() override {
    journal_.Done.push_back(id_);
    open_ = false;
  }

private:
  SessionJournal& journal_;
  int id_;
  bool open_;
};

// A second kind of session, needed to ask for a handle under the wrong type.
class OtherSession : public TNvxSession {
public:
  bool IsOpen() override { return false; }
  int16_t Init(int16_t) override { return 0; }
  void Done() override {}
};

class SessionListTest : public ::testing::Test {
protected:
  int16_t Add(int id, bool open = false) { return list.Add(std::make_unique<TestSession>(journal, id, open)); }

  // Declared before the list, so it is destroyed after it. Sessions still in the list at the end
  // of a test write to a journal that exists.
  SessionJournal journal;
  TSessionList list;
};

} // namespace

TEST_F(SessionListTest, HandlesAreOneBasedPositions) {
  EXPECT_EQ(Add(1), 1);
  EXPECT_EQ(Add(2), 2);
  EXPECT_EQ(Add(3), 3);
  EXPECT_NE(list.GetSession(2), nullptr);
  EXPECT_NE(list.GetSession(2), list.GetSession(3));
}

TEST_F(SessionListTest, TheLowestFreeHandleIsReusedFirst) {
  for (int id = 1; id <= 5; ++id) Add(id);
  // Handle 4 is freed before 2, yet the next sessions get 2, then 4, and only then the new handle
  // 6. The order of removal does not matter.
  list.Remove(4);
  list.Remove(2);
  EXPECT_EQ(journal.Done, (std::vector<int>{4, 2}));
  EXPECT_EQ(journal.Freed, (std::vector<int>{4, 2}));
  EXPECT_FALSE(list.Exists(2));
  EXPECT_EQ(list.GetSession(2), nullptr);
  EXPECT_EQ(Add(6), 2);
  EXPECT_EQ(Add(7), 4);
  EXPECT_EQ(Add(8), 6);
}

TEST_F(SessionListTest, The101stSessionIsRefusedUntilOneIsRemoved) {
  for (int id = 1; id <= 100; ++id) ASSERT_EQ(Add(id), id);
  // 100 sessions fill the list. The next one gets -1 and, having been passed by ownership, is
  // destroyed at once.
  EXPECT_EQ(Add(101), -1);
  EXPECT_EQ(journal.Freed, std::vector<int>{101}); // the refused session is not kept
  EXPECT_FALSE(list.Exists(101));
  list.Remove(57);
  EXPECT_EQ(Add(102), 57);
  EXPECT_EQ(Add(103), -1);
}

TEST_F(SessionListTest, HandlesOutsideTheListNameNoSession) {
  Add(1);
  Add(2, true);
  // Just below and just above the two valid handles, past the list's limit, and both ends of the
  // 16-bit range.
  for (int16_t handle : {0, -1, 3, 101, 32767, -32768}) {
    SCOPED_TRACE(handle);
    EXPECT_FALSE(list.Exists(handle));
    EXPECT_FALSE(list.IsOpen(handle));
    EXPECT_EQ(list.GetSession(handle), nullptr);
    list.Remove(handle); // nothing happens
  }
  EXPECT_TRUE(journal.Done.empty());
  EXPECT_FALSE(list.IsOpen(1)); // no database open
  EXPECT_TRUE(list.IsOpen(2));
}

TEST_F(SessionListTest, ClearingTheListEndsEverySession) {
  Add(1, true);
  Add(2, true);
  Add(3);
  // Session 2 is already gone when the list is cleared, so it must not be ended twice. The others
  // follow in handle order, giving 2, 1, 3.
  list.Remove(2);
  list.Clear();
  EXPECT_EQ(journal.Done, (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(journal.Freed, (std::vector<int>{2, 1, 3}));
  EXPECT_FALSE(list.Exists(1));
  EXPECT_EQ(Add(4), 1);
}

TEST(SessionList, DestroyingTheListEndsTheSessionsBeforeFreeingThem) {
  SessionJournal journal;
  {
    TSessionList list;
    list.Add(std::make_unique<TestSession>(journal, 1, true));
    list.Add(std::make_unique<TestSession>(journal, 2, true));
  }
  // By the time a base class destructor runs, a virtual call no longer reaches TestSession.
  // Entries here mean that Done was called on whole objects.
  EXPECT_EQ(journal.Done, (std::vector<int>{1, 2}));
  EXPECT_EQ(journal.Freed, (std::vector<int>{1, 2}));
}

TEST(SessionList, TheProcessListTellsSessionsApartByKind) {
  SessionJournal journal;
  // The list belongs to the whole process, so the handles are kept as returned and not assumed to
  // be 1 and 2.
  const int16_t handle = NvxSessionList().Add(std::make_unique<TestSession>(journal, 1, true));
  const int16_t other = NvxSessionList().Add(std::make_unique<OtherSession>());
  EXPECT_TRUE(NvxSessionExists(handle));
  EXPECT_TRUE(NvxSessionIsOpen(handle));
  EXPECT_EQ(NvxGetSessionAs<TestSession>(handle), NvxGetSession(handle));
  // A session of another kind throws, whereas a handle without a session only gives null.
  EXPECT_THROW(NvxGetSessionAs<TestSession>(other), platform::EInvalidCast);
  EXPECT_EQ(NvxGetSessionAs<TestSession>(0), nullptr);
  // The session refers to the local journal, so the list is emptied before that goes out of scope.
  NvxSessionList().Clear();
  EXPECT_FALSE(NvxSessionExists(handle));
  EXPECT_EQ(journal.Done, std::vector<int>{1});
}
