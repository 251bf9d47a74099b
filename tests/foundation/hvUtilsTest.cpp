/*
 * Covers object lists, interface lookup, the memory stream, output string buffers, small checks,
 * path helpers and file handles. The list tests share one method: objects append their id to a log
 * when destroyed, so the log shows which were freed, how often and in what order. Lists under test
 * often sit in an inner scope, so that their destructor has run before the log is checked. The
 * file tests work on real files in a temporary folder and read the last error right after a failed
 * call.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/hvUtils.h"
#include "tests/support/TempDir.h"

namespace {

// An object that notes its destruction in a shared log.
class Tracked : public TObject {
public:
  // Keeps a reference to the log, so the log must outlive the object. Tests therefore declare the
  // log before the list that owns the objects.
  Tracked(std::vector<int>& log, int id) : log_(log), id_(id) {}
  ~Tracked() override { log_.push_back(id_); }
  int Id() const { return id_; }

private:
  std::vector<int>& log_;
  int id_;
};

// Shares only the base class with Tracked, which makes it the wrong type for typed access.
class Other : public TObject {};

// An owning list of four tracked objects 0..3.
struct OwningListFixture : ::testing::Test {
  // Declared before the list because members are destroyed in reverse order: the list goes first,
  // and the objects it frees still write to this log.
  std::vector<int> freed;
  ThvObjectList list{true};
  // Plain copies of the pointers the list owns. An entry dangles once the list has freed its
  // object.
  Tracked* item[4];

  void SetUp() override {
    for (int i = 0; i < 4; ++i) {
      item[i] = new Tracked(freed, i);
      list.Add(item[i]);
    }
  }
};

} // namespace

// ---------------------------------------------------------------------------
// ThvObjectList

TEST_F(OwningListFixture, DroppingFreesExtractingDoesNot) {
  list.Delete(1);
  EXPECT_EQ(freed, std::vector<int>{1});
  // The result is the index the object had before removal. Deleting entry 1 left 0, 2, 3, so
  // object 3 was at index 2.
  EXPECT_EQ(list.Remove(item[3]), 2);
  EXPECT_EQ(freed, (std::vector<int>{1, 3}));
  // Extracting hands ownership to the caller, hence the unique_ptr. It lives until the test ends,
  // so the log must not change here.
  std::unique_ptr<TObject> extracted(list.Extract(item[0]));
  EXPECT_EQ(extracted.get(), item[0]);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(freed, (std::vector<int>{1, 3}));
  std::unique_ptr<TObject> extractedAt(list.ExtractAt(0));
  EXPECT_EQ(extractedAt.get(), item[2]);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(freed, (std::vector<int>{1, 3}));
}

TEST_F(OwningListFixture, AbsentObjectChangesNothing) {
  // Lives on the stack, so a list that freed it by mistake would corrupt memory besides logging 9.
  Tracked outsider(freed, 9);
  EXPECT_EQ(list.Remove(&outsider), -1);
  // Extract gives back its argument even when the object is not in the list, so the result does
  // not tell whether it was found.
  EXPECT_EQ(list.Extract(&outsider), &outsider);
  EXPECT_EQ(list.GetCount(), 4);
  EXPECT_TRUE(freed.empty());
}

TEST_F(OwningListFixture, SetItemFreesTheOldObjectButNeverTheSameOne) {
  // Storing the object an entry already holds must not free it, or the entry would point to a dead
  // object.
  list.SetItem(2, item[2]);
  EXPECT_TRUE(freed.empty());
  EXPECT_EQ(list.ItemAs<Tracked>(2)->Id(), 2); // still alive (ASan would see a freed one)
  list.SetItem(2, nullptr);
  EXPECT_EQ(freed, std::vector<int>{2});
  EXPECT_EQ(list.GetItem(2), nullptr);
}

TEST_F(OwningListFixture, SetCountGrowsWithNullsAndShrinksFreeing) {
  list.SetCount(6);
  EXPECT_EQ(list.GetCount(), 6);
  EXPECT_EQ(list.GetItem(5), nullptr);
  // Shrinking frees from the end: the two null entries cause nothing, then 3 and 2 are logged.
  // Clear below runs from the front and logs 0, then 1.
  list.SetCount(2);
  EXPECT_EQ(freed, (std::vector<int>{3, 2}));
  list.Clear();
  EXPECT_EQ(freed, (std::vector<int>{3, 2, 0, 1}));
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(OwningListFixture, NullEntriesFreeNothing) {
  list.Add(nullptr);
  list.Insert(0, nullptr);
  // Null entries now stand at both ends, and the search returns the first one.
  EXPECT_EQ(list.IndexOf(nullptr), 0);
  list.Delete(0);
  list.Clear();
  EXPECT_EQ(freed, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(OwningListFixture, BadIndexRaisesAndChangesNothing) {
  // With four entries, index 4 is the first bad one for access. Insert is tested with 5, because
  // inserting at 4 is allowed and appends.
  const std::vector<std::function<void()>> calls = {
      [&] { list.GetItem(-1); },        [&] { list.GetItem(4); },     [&] { list.SetItem(4, nullptr); },
      [&] { list.Delete(4); },          [&] { list.ExtractAt(-1); },  [&] { list.Exchange(0, 4); },
      [&] { list.Insert(5, nullptr); }, [&] { list.SetCount(-1); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_THROW(calls[i](), platform::EListError) << "call " << i;
    EXPECT_EQ(list.GetCount(), 4) << "call " << i;
  }
  EXPECT_TRUE(freed.empty());
  // Every entry must still be in its place, which also rules out an Exchange that moved one side
  // before it raised.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list[i], item[i]);
}

TEST_F(OwningListFixture, InsertExchangeAndTypedAccess) {
  auto extra = std::make_unique<Other>();
  Other* other = extra.get();
  list.Insert(4, nullptr); // at the end
  list.Insert(0, other);
  // Released only after Insert has returned. Had Insert raised, the unique_ptr would still free
  // the object.
  extra.release();
  // Turns other, 0, 1, 2, 3, null into 0, other, 1, 2, 3, null. The typed reads then meet a match
  // at 0, a null at 5 that passes as null, and the wrong class at 1.
  list.Exchange(0, 1);
  EXPECT_EQ(list.IndexOf(other), 1);
  EXPECT_EQ(list.ItemAs<Tracked>(0), item[0]);
  EXPECT_EQ(list.ItemAs<Tracked>(5), nullptr);
  EXPECT_THROW(list.ItemAs<Tracked>(1), platform::EInvalidCast);
}

TEST(ThvObjectList, DestructionFreesEveryEntryInOrder) {
  std::vector<int> freed;
  {
    ThvObjectList list(true);
    for (int i = 0; i < 3; ++i) list.Add(new Tracked(freed, i));
  }
  EXPECT_EQ(freed, (std::vector<int>{0, 1, 2}));
}

TEST(ThvObjectList, NonOwningListFreesNothing) {
  std::vector<int> freed;
  // Both live on the stack and are destroyed after the final check, so an empty log proves that no
  // list call freed them.
  Tracked a(freed, 1), b(freed, 2);
  {
    ThvObjectList list(false);
    list.Add(&a);
    list.Add(&b);
    // Each of these calls would free an object in an owning list; the last entry is left for the
    // destructor.
    list.Delete(0);
    list.SetItem(0, nullptr);
    list.Add(&a);
    list.Clear();
    list.Add(&b);
  }
  EXPECT_TRUE(freed.empty());
}

TEST(ThvObjectList, HandingOverNeedsAnOwningList) {
  std::vector<int> freed;
  ThvObjectList owning(true);
  EXPECT_EQ(owning.Add(std::make_unique<Tracked>(freed, 1)), 0);
  ThvObjectList borrowing(false);
  // A list that does not own its entries would leave nobody to free the object, so it refuses. The
  // object dies with the unique_ptr that was passed in, which logs 2.
  EXPECT_THROW(borrowing.Add(std::make_unique<Tracked>(freed, 2)), EhvPreconditionFailed);
  EXPECT_EQ(freed, std::vector<int>{2}); // refused, and not leaked
  EXPECT_EQ(borrowing.GetCount(), 0);
}

// ---------------------------------------------------------------------------
// ThvTypedObjectList

namespace {
// True when Add compiles with a unique_ptr to TItem. This lets the test assert that a wrong class
// is rejected by the compiler.
template <class TList, class TItem>
concept Takes = requires(TList& List, std::unique_ptr<TItem> Item) { List.Add(std::move(Item)); };
} // namespace

TEST(ThvTypedObjectList, TakesOnlyItsClassAndReadsItBack) {
  static_assert(Takes<ThvTypedObjectList<Tracked>, Tracked>);
  static_assert(!Takes<ThvTypedObjectList<Tracked>, Other>);
  std::vector<int> freed;
  {
    ThvTypedObjectList<Tracked> list;
    for (int i = 0; i < 3; ++i) list.Add(std::make_unique<Tracked>(freed, i));
    std::vector<int> ids;
    for (const Tracked* item : list) ids.push_back(item->Id());
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(list.IndexOf(list.GetItem(2)), 2);

    list.SetItem(1, std::make_unique<Tracked>(freed, 7));
    EXPECT_EQ(freed, std::vector<int>{1}) << "the entry replaced is freed";
    EXPECT_EQ(list[1]->Id(), 7);
    list.SetItem(2, nullptr);
    EXPECT_EQ(freed, (std::vector<int>{1, 2}));
    EXPECT_THROW(list.GetItem(3), platform::EListError);
    // The new object was already handed over when the index is found to be bad, so it has to be
    // freed on the way out; that logs 9.
    EXPECT_THROW(list.SetItem(3, std::make_unique<Tracked>(freed, 9)), platform::EListError);
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 9})) << "refused, and not leaked";
  }
  // At the end the list holds 0, 7 and a null, so 0 and 7 are appended to the log.
  EXPECT_EQ(freed, (std::vector<int>{1, 2, 9, 0, 7})) << "the list frees what it holds, in order";
}

// ---------------------------------------------------------------------------
// ThvSynchronizedObjectList

TEST(ThvSynchronizedObjectList, ConcurrentAddsAllArriveAndAreFreed) {
  std::vector<int> freed; // written only by the destructors, which run on this thread
  {
    ThvSynchronizedObjectList list;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&list, &freed, t] {
        // Ids are the thread number times 1000 plus a counter below 250, so no two are equal.
        // Creating a Tracked does not touch the shared log, so the threads do not race on it.
        for (int i = 0; i < 250; ++i) list.Add(std::make_unique<Tracked>(freed, t * 1000 + i));
      });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(list.GetCount(), 1000);
    // Holding the lock keeps the count and the entries stable for the whole loop. The list is
    // still used inside, so the lock must let the thread that holds it call GetCount and GetItem.
    list.Acquire();
    int sum = 0;
    for (int i = 0; i < list.GetCount(); ++i) sum += static_cast<Tracked*>(list.GetItem(i))->Id() % 1000;
    list.Release();
    // The remainder by 1000 gives back the counter. One thread adds up 0 to 249 = 31125, four give
    // 124500, so a lost or doubled entry would very likely change the sum.
    EXPECT_EQ(sum, 4 * (249 * 250 / 2));
    EXPECT_THROW(list.GetItem(1000), platform::EListError);
    EXPECT_EQ(list.GetCount(), 1000); // the lock was left despite the error
  }
  EXPECT_EQ(freed.size(), 1000u);
}

TEST(ThvSynchronizedObjectList, ExtractAndOwnership) {
  std::vector<int> freed;
  Tracked kept(freed, 1);
  {
    ThvSynchronizedObjectList list;
    list.Add(std::make_unique<Tracked>(freed, 2));
    list.Add(&kept);
    // The object is on the stack, so it has to leave the owning list before the list is destroyed.
    EXPECT_EQ(list.Extract(&kept), &kept);
  }
  EXPECT_EQ(freed, std::vector<int>{2});
  {
    ThvSynchronizedObjectList list;
    // Ownership is switched off before the local object is added, so the destructor leaves it
    // alone.
    list.SetOwnsObjects(false);
    list.Add(&kept);
  }
  EXPECT_EQ(freed, std::vector<int>{2});
}

// ---------------------------------------------------------------------------
// ThvObjectWithInterfaces

namespace {

class IReader {
public:
  virtual ~IReader() = default;
  virtual int ReadValue() = 0;
};

class IWriter {
public:
  virtual ~IWriter() = default;
  virtual void WriteValue(int) = 0;
};

class IExtra {
public:
  virtual ~IExtra() = default;
  virtual int Extra() = 0;
};

class ExtraPart : public IExtra {
public:
  int Extra() override { return 7; }
};

// Offers one interface by inheritance and one through a member, the two ways a lookup can succeed.
class Reader : public ThvObjectWithInterfaces, public IReader {
public:
  int ReadValue() override { return 42; }

protected:
  // Asked for interfaces the class does not inherit; null means not offered. The cast to IExtra*
  // must come before the conversion to void*, because the caller turns the void* back into that
  // very type.
  void* FindInterface(const std::type_info& iid) override {
    return iid == typeid(IExtra) ? static_cast<IExtra*>(&extra_) : nullptr;
  }

private:
  ExtraPart extra_;
};

} // namespace

TEST(ThvObjectWithInterfaces, QueryInterfaceFindsWhatTheObjectOffers) {
  Reader reader;
  IReader* asReader = nullptr;
  EXPECT_EQ(reader.QueryInterface(asReader), S_OK);
  EXPECT_EQ(asReader->ReadValue(), 42);
  // Starts with a non-null value that is never used as a writer, so the test can see that a failed
  // query clears the pointer.
  IWriter* asWriter = reinterpret_cast<IWriter*>(&reader);
  EXPECT_EQ(reader.QueryInterface(asWriter), E_NOINTERFACE);
  EXPECT_EQ(asWriter, nullptr);
  EXPECT_EQ(E_NOINTERFACE, static_cast<int32_t>(0x80004002u));
  IExtra* asExtra = nullptr;
  EXPECT_EQ(reader.QueryInterface(asExtra), S_OK);
  EXPECT_EQ(asExtra->Extra(), 7);
  // Neither call returns a count. The reader is a local variable, so its lifetime must not depend
  // on these calls.
  EXPECT_EQ(reader._AddRef(), -1);
  EXPECT_EQ(reader._Release(), -1);
}

// ---------------------------------------------------------------------------
// ThvMemoryStream

using platform::SeekOrigin;

TEST(ThvMemoryStream, CapacityGrowsInSteps) {
  ThvMemoryStream stream;
  EXPECT_EQ(stream.Capacity(), 0);
  EXPECT_EQ(stream.Memory(), nullptr);
  stream.WriteBuffer("x", 1);
  EXPECT_EQ(stream.Capacity(), 4096);
  EXPECT_EQ(stream.GetSize(), 1);
  // Capacity is rounded up to whole steps of 4096, so 5000 bytes need two. The position stays at 1
  // because growing does not move it.
  stream.SetSize(5000);
  EXPECT_EQ(stream.Capacity(), 8192);
  EXPECT_EQ(stream.Position(), 1);
  stream.SetSize(10);
  EXPECT_EQ(stream.Capacity(), 8192); // never shrinks
}

TEST(ThvMemoryStream, ReadSeekAndPositions) {
  ThvMemoryStream stream;
  stream.WriteBuffer("0123456789", 10);
  char buffer[4] = {};
  EXPECT_EQ(stream.Read(buffer, 4), 0); // at the end
  EXPECT_EQ(stream.Seek(-2, SeekOrigin::End), 8);
  // Only two bytes remain after position 8, so a short read returns the number it got and raises
  // nothing.
  EXPECT_EQ(stream.Read(buffer, 4), 2);
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(stream.Seek(3, SeekOrigin::Beginning), 3);
  EXPECT_EQ(stream.Seek(2, SeekOrigin::Current), 5);
  EXPECT_EQ(stream.Seek(100, static_cast<SeekOrigin>(7)), 5); // unknown origin leaves the position
  // Shrinking below the position, 5 here, pulls it back to the new end.
  stream.SetSize(4);
  EXPECT_EQ(stream.Position(), 4);
  EXPECT_THROW(stream.Seek(int64_t{1} << 40, SeekOrigin::Beginning), platform::Exception);
  EXPECT_THROW(stream.SetSize(-1), platform::EWriteError);
}

TEST(ThvMemoryStream, GapsAndGrownRegionsReadAsZeros) {
  ThvMemoryStream stream;
  const std::string ones(64, '\xFF');
  stream.WriteBuffer(ones.data(), 64);
  stream.SetSize(2); // the block still holds the old bytes behind the end
  stream.Seek(8, SeekOrigin::Beginning);
  // Writing at 8 in a stream of 2 bytes leaves a gap from 2 to 7. The old 0xFF bytes are still in
  // the block there and have to be cleared, or they would come back as content.
  stream.WriteBuffer("A", 1);
  EXPECT_EQ(stream.GetSize(), 9);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.Memory()), 9), std::string("\xFF\xFF\0\0\0\0\0\0A", 9));
  // Growing by SetSize must clear bytes 9 to 11 for the same reason.
  stream.SetSize(12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.Memory()) + 9, 3), std::string(3, '\0'));
  // Far past the block: it grows to hold the write.
  stream.Seek(10000, SeekOrigin::Beginning);
  stream.WriteBuffer("B", 1);
  EXPECT_EQ(stream.GetSize(), 10001);
  // 10001 bytes take three steps of 4096.
  EXPECT_EQ(stream.Capacity(), 12288);
  EXPECT_EQ(stream.Memory()[9999], 0);
  EXPECT_EQ(stream.Memory()[10000], 'B');
}

TEST(ThvMemoryStream, NegativePositionReadsNothingAndRefusesWrites) {
  ThvMemoryStream stream;
  stream.WriteBuffer("abc", 3);
  // Seeking before the start is accepted and gives 3 - 5 = -2. Only a later read or write deals
  // with it.
  EXPECT_EQ(stream.Seek(-5, SeekOrigin::End), -2);
  char buffer[2];
  EXPECT_EQ(stream.Read(buffer, 2), 0);
  EXPECT_EQ(stream.Write("zz", 2), 0);
  // Write reports 0 bytes, while WriteBuffer insists on the full count and raises.
  EXPECT_THROW(stream.WriteBuffer("zz", 2), platform::EWriteError);
  EXPECT_EQ(stream.GetSize(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.Memory()), 3), "abc");
}

TEST(ThvMemoryStream, AdoptedBlockIsFreedUnlessDetached) {
  // Taken from malloc because the stream later grows and frees the block as its own.
  void* block = std::malloc(5);
  std::memcpy(block, "hello", 5);
  {
    auto stream = ThvMemoryStream::CreateOnBuffer(block, 5);
    EXPECT_EQ(stream->GetSize(), 5);
    EXPECT_EQ(stream->Capacity(), 5);
    char buffer[5];
    stream->ReadBuffer(buffer, 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    // Reading left the position at 5, so this appends. Growing may move the block, which makes the
    // old pointer stale until Detach returns the current one.
    stream->WriteBuffer("!", 1); // grows the adopted block
    EXPECT_EQ(stream->Capacity(), 4096);
    // Detach passes the block to the caller, who must free it, and leaves the stream empty but
    // usable.
    block = stream->Detach();
    EXPECT_EQ(stream->GetSize(), 0);
    EXPECT_EQ(stream->Position(), 0);
    stream->WriteBuffer("new", 3); // a block of its own, freed with the stream
    EXPECT_NE(stream->Memory(), block);
  }
  EXPECT_EQ(std::string(static_cast<char*>(block), 6), "hello!");
  std::free(block);
  // Without Detach the stream frees the adopted block (LeakSanitizer checks).
  auto owner = ThvMemoryStream::CreateOnBuffer(std::malloc(16), 16);
  EXPECT_EQ(owner->GetSize(), 16);
}

TEST(ThvMemoryStream, ReadBufferPastTheEndRaises) {
  ThvMemoryStream stream;
  stream.WriteBuffer("abc", 3);
  stream.SetPosition(1);
  char buffer[4];
  // Two bytes are left after position 1 and four are wanted. They are read before the error is
  // raised.
  EXPECT_THROW(stream.ReadBuffer(buffer, 4), platform::EReadError);
  EXPECT_EQ(stream.Position(), 3); // what was read stays consumed
}

// ---------------------------------------------------------------------------
// ThvOutString

TEST(ThvOutString, AnsiBufferHoldsMaxLenAndTheTerminator) {
  ThvOutString out;
  // A length of 5 provides six bytes, with room for the zero.
  char* buffer = out.AnsiBuffer(5);
  std::memcpy(buffer, "hello", 6); // five characters and the zero, as the engine writes them
  EXPECT_EQ(out.AsAnsiString(), "hello");
  // Six bytes again: the literal holds a zero in the middle and one at its end. Reading stops at
  // the first.
  std::memcpy(out.AnsiBuffer(5), "ab\0cd", 6);
  EXPECT_EQ(out.AsAnsiString(), "ab");
  EXPECT_EQ(out.AsWideString(), u"ab");
}

TEST(ThvOutString, ConvertsBetweenTheBuffersThroughCodePage1252) {
  ThvOutString out;
  EXPECT_EQ(out.AsAnsiString(), "");
  EXPECT_EQ(out.AsWideString(), u"");
  // The euro sign is 0x80 in code page 1252 and U+00FC is 0xFC. U+0141 has no place there and
  // becomes a question mark; keeping its low byte 0x41 would give an "A".
  const std::u16string written = u"x\u20AC\u00FC\u0141";
  char16_t* buffer = out.WideBuffer(6);
  // Fills all seven characters: four of text, the zero, and two behind it that must not appear in
  // the result.
  std::memcpy(buffer, (written + u'\0' + u"yz").c_str(), 7 * sizeof(char16_t));
  EXPECT_EQ(out.AsAnsiString(), "x\x80\xFC?"); // cut at the first zero; no low bytes taken
  EXPECT_EQ(out.AsWideString(), written);

  ThvOutString ansi;
  std::memcpy(ansi.AnsiBuffer(3), "\x80\xE4", 3);
  EXPECT_EQ(ansi.AsWideString(), u"\u20AC\u00E4");
}

// ---------------------------------------------------------------------------
// Checks and small helpers

TEST(hvChecks, PreconditionAssertAndFree) {
  EXPECT_NO_THROW(hvPrecondition(true, "never"));
  try {
    hvPrecondition(false, "Index must be positive");
    FAIL();
  } catch (const EhvPreconditionFailed& e) {
    EXPECT_STREQ(e.what(), "Index must be positive");
  }
  hvAssert(false, "does nothing");
  std::vector<int> freed;
  auto obj = std::make_unique<Tracked>(freed, 5);
  // Takes the pointer by reference, destroys the object and leaves null, so a second call finds
  // nothing to free.
  hvFreeObject(obj);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(freed, std::vector<int>{5});
  hvFreeObject(obj); // null is allowed
  // A negative result is passed on as the error, while a positive one gives 0.
  EXPECT_EQ(hvErrorPart(-19), -19);
  EXPECT_EQ(hvErrorPart(7), 0);
  EXPECT_EQ(hvEmptyGuid(), TGUID{});
}

// ---------------------------------------------------------------------------
// Paths

TEST(hvPaths, ExpandRelativePath) {
  // Backslashes in either part become slashes, and "." and ".." are resolved. A name that is
  // absolute itself replaces the base. Surplus ".." steps are dropped at a root or drive, and also
  // when a relative base is used up.
  struct Case {
    const char* base;
    const char* name;
    const char* expected;
  } cases[] = {
      {"/data/", "..\\x.dat", "/x.dat"},
      {"/data/", ".\\y", "/data/y"},
      {"/data/", "", "/data/"},
      {"/data", "sub\\t.dat", "/data/sub/t.dat"},
      {"C:\\data\\", "..\\x.dat", "C:/x.dat"},
      {"C:\\data\\", "..\\..\\x.dat", "C:/x.dat"},
      {"/data/sub", "../../x", "/x"},
      {"/data", "../../../x", "/x"}, // never above the root
      {"/", "x", "/x"},
      {"/data", "\\abs\\y", "/abs/y"},
      {"/data", "D:\\y", "D:/y"},
      {"/data", "\\\\srv\\share\\f", "//srv/share/f"},
      {"rel/dir", "../x", "rel/x"},
      {"rel", "../../x", "x"},
      {"", "x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(hvExpandRelativePath(c.base, c.name), c.expected) << c.base << " + " << c.name;
}

TEST(hvPaths, AbsolutePathsAndBaseNames) {
  EXPECT_TRUE(hvIsAbsolutePath("/x"));
  EXPECT_TRUE(hvIsAbsolutePath("\\x"));
  // A letter and a colon are enough, even with no separator after them. "1:x" fails because a
  // digit is not a drive letter.
  EXPECT_TRUE(hvIsAbsolutePath("c:x"));
  EXPECT_TRUE(hvIsAbsolutePath("\\\\srv\\share"));
  EXPECT_FALSE(hvIsAbsolutePath("x/y"));
  EXPECT_FALSE(hvIsAbsolutePath(""));
  EXPECT_FALSE(hvIsAbsolutePath("1:x"));

  // Only the last extension is cut. A dot in a folder name does not count, and a drive colon ends
  // the folder part just as a separator does.
  EXPECT_EQ(hvExtractBaseName("C:\\a\\b.tar.gz"), "b.tar");
  EXPECT_EQ(hvExtractBaseName("/x/y"), "y");
  EXPECT_EQ(hvExtractBaseName("d.e/name"), "name");
  EXPECT_EQ(hvExtractBaseName("C:t.dat"), "t");
  EXPECT_EQ(hvExtractBaseName("dir/"), "");
}

TEST(hvPaths, ForceDirectoriesCreatesMissingLevels) {
  nvxtest::TempDir temp;
  // Mixes both separators and ends with one, so the call has to split on either and ignore the
  // empty last part.
  const std::string deep = temp.File("a") + "\\b/c\\";
  EXPECT_FALSE(hvDirectoryExists(temp.File("a")));
  EXPECT_TRUE(hvForceDirectories(deep));
  EXPECT_TRUE(hvDirectoryExists(temp.File("a/b/c")));
  EXPECT_TRUE(hvDirectoryExists(temp.File("a") + "\\b"));
  EXPECT_TRUE(hvForceDirectories(temp.File("a/b"))); // exists: nothing to do
}

TEST(hvPaths, FolderNamesAreCodePage1252) {
  nvxtest::TempDir temp;
  const std::string ansi = temp.File("M\xFCller"); // "Müller" in code page 1252
  EXPECT_TRUE(hvForceDirectories(ansi + "/Stra\xDF" "e"));
  // The standard library takes these narrow names unconverted, so the UTF-8 spelling shows what is
  // really on disk: 0xFC became C3 BC and 0xDF became C3 9F.
  EXPECT_TRUE(std::filesystem::is_directory(temp.Path() / "M\xC3\xBCller" / "Stra\xC3\x9F" "e"));
  EXPECT_TRUE(hvDirectoryExists(ansi));
}

TEST(hvPaths, ForceDirectoriesFailsOnAFileInTheWay) {
  nvxtest::TempDir temp;
  const std::string file = temp.File("plain");
  const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_FALSE(hvDirectoryExists(file));
  // Cleared first, so the code checked below can only come from the next call.
  hvSetLastError(0);
  EXPECT_FALSE(hvForceDirectories(file));
  EXPECT_EQ(hvGetLastError(), platform::ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(hvForceDirectories(file + "/sub"));
  EXPECT_NE(hvGetLastError(), 0u);
}

// ---------------------------------------------------------------------------
// File handles

namespace {

// A file of ten bytes in a temporary folder, with helpers to open more handles.
struct HandleFixture : ::testing::Test {
  nvxtest::TempDir temp;
  // Built from the folder above, so it must stay declared after it.
  std::string path = temp.File("data.bin");
  std::vector<int> handles;

  // Each call opens the file anew, which gives an independent handle with its own position and
  // locks. TearDown closes all that are recorded.
  int OpenHandle() {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    EXPECT_GE(fd, 0);
    handles.push_back(fd);
    return fd;
  }
  void SetUp() override { ASSERT_EQ(::write(OpenHandle(), "0123456789", 10), 10); }
  void TearDown() override {
    for (int fd : handles) ::close(fd);
  }
};

} // namespace

TEST_F(HandleFixture, FileSizeAndFileEnd) {
  const int fd = handles[0];
  EXPECT_EQ(hvGetFileSize64(fd), 10);
  // The low 32 bits of this size are all zero, so a size cut to 32 bits would show up as 0.
  EXPECT_TRUE(hvSetFileEnd(fd, int64_t{5} << 32)); // beyond 4 GB: a sparse file
  EXPECT_EQ(hvGetFileSize64(fd), int64_t{5} << 32);
  EXPECT_TRUE(hvSetFileEnd(fd, 3));
  EXPECT_EQ(hvGetFileSize64(fd), 3);
  // Setting the end also moves the file position there.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 3);
  EXPECT_FALSE(hvSetFileEnd(fd, -1));
  EXPECT_FALSE(hvSetFileEnd(-1, 0));
  EXPECT_EQ(hvGetLastError(), platform::ERROR_INVALID_HANDLE);
}

TEST_F(HandleFixture, FileSizeOfABadHandleRaises) {
  try {
    hvGetFileSize64(-1);
    FAIL();
  } catch (const platform::Exception& e) {
    EXPECT_STREQ(e.what(), "Windows cannot determine file size (6).");
  }
  EXPECT_EQ(hvGetLastError(), platform::ERROR_INVALID_HANDLE);
}

TEST_F(HandleFixture, RangeLocksBelongToOneHandle) {
  const int a = handles[0];
  const int b = OpenHandle();
  EXPECT_TRUE(hvLockFileRange(a, 0, 10));
  hvSetLastError(0);
  EXPECT_FALSE(hvLockFileRange(b, 5, 6)); // another handle of the same process conflicts
  EXPECT_EQ(hvGetLastError(), platform::ERROR_LOCK_VIOLATION);
  // Ranges run from the first byte up to, but not including, the second number, so 10 to 11 does
  // not touch 0 to 10.
  EXPECT_TRUE(hvLockFileRange(b, 10, 11)); // the range ends before byte 10
  // Closing some other handle of the file keeps a's lock (unlike process-wide locks).
  ::close(OpenHandle());
  // That handle is closed already. Its number is dropped so that TearDown does not close it again.
  handles.pop_back();
  EXPECT_FALSE(hvLockFileRange(b, 9, 10));
  EXPECT_TRUE(hvUnlockFileRange(a, 0, 10));
  EXPECT_TRUE(hvLockFileRange(b, 0, 10));
  // The roles are now reversed: b holds byte 9 and a is refused.
  EXPECT_FALSE(hvLockFileRange(a, 9, 10));
}

TEST_F(HandleFixture, EmptyOrReversedRangesAreRefused) {
  const int a = handles[0];
  const int b = OpenHandle();
  EXPECT_FALSE(hvLockFileRange(a, 4, 4)); // would otherwise lock to the end of the file and beyond
  EXPECT_EQ(hvGetLastError(), platform::ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(hvLockFileRange(a, 5, 2));
  EXPECT_FALSE(hvLockFileRange(a, -1, 2));
  // Byte 100 lies far beyond the ten bytes of the file. It would be blocked for b if one of the
  // refused calls on a had locked an open-ended range.
  EXPECT_TRUE(hvLockFileRange(b, 100, 101));
}
