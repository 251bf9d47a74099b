// Editing through the record accessor: rights, record locks between
// accessors and between processes, the before image of a post, auto-numbers
// handed back, deletion, and writing a buffer over a record.

#include <gtest/gtest.h>

#include "foundation/NvxPageMan.h"
#include "tests/access/AccessorTestSupport.h"
#include "tests/support/ForkedChild.h"

namespace {
namespace accessor_editing_test {

using namespace accessortest;

// Each case fills a small table through a short-lived writer, then drives one or two accessors
// over the same slot and checks the result, the state and the record number after a step. Rows are
// appended in order from 1, so a row's number, name and Nr follow from one another. Before another
// session or process may write, the case advances the test clock and runs the unlock walk, which
// makes this session give up its idle table locks. An edit holds its record from Edit until Post
// or Cancel, so a case ends each edit before it expects another accessor to get in.
class EditingTest : public AccessorTest {
protected:
  // Records 1..Count with Nr = 10 * number, opened with Flags.
  TNvxRltnIdx Filled(int32_t Count, uint16_t Flags = kNvxOpenRights) {
    // The rows are written before Flags matter: a table opened without the insert right could not
    // be filled. With other flags the slot is closed and the one OpenExisting returns takes its
    // place.
    const TNvxRltnIdx slot = OpenValues();
    {
      // The block ends the writer before the relation is closed below.
      auto writer = NewAccessor(slot, "Writer");
      // Append returns the new record's number, so the comparison also proves the numbering runs
      // from 1 without gaps; record 3 gets Nr 30.
      for (int32_t i = 1; i <= Count; ++i) EXPECT_EQ(Append(*writer, {NameOf(i), 10 * i}), i);
    }
    if (Flags == kNvxOpenRights) return slot;
    EXPECT_EQ(S().CloseRelation(slot, false, true), TNvxResult::Success());
    return OpenExisting(S(), Flags);
  }
  // The services keep the error as a negative number: a result of Error(160) is recorded here as
  // -160.
  int16_t LastError() { return S().Services().ErrorCode(); }
};

// ---------------------------------------------------------------------------
// Rights

struct RightsCase {
  // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* Name;
  uint16_t Flags;
  // A plain function pointer, so only lambdas without captures fit.
  TNvxResult (*Operation)(TNvxAccessor&);
  int16_t Refused;
};

class RightsTest : public EditingTest, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(RightsTest, AnOperationWithoutItsRightIsRefusedAndTheStateStaysBrowse) {
  const RightsCase c = GetParam();
  // Three records exist even where inserting is not granted, because Filled writes them before it
  // reopens with these flags.
  const TNvxRltnIdx slot = Filled(3, c.Flags);
  auto a = NewAccessor(slot);
  // Standing on a real record lets the last check notice a half-begun insert, which would show
  // record number 0.
  ASSERT_EQ(a->GoToRecord(2), TNvxResult::Success());
  EXPECT_EQ(c.Operation(*a), TNvxResult::Error(c.Refused));
  EXPECT_EQ(LastError(), -c.Refused);
  EXPECT_EQ(a->State(), kNvxBrowse);
  EXPECT_EQ(a->RecordNo(), 2);
}

// Each row grants two of the modify, insert and delete rights and leaves out the one its operation
// needs, so the refusal can be put down to that right. StoreRecord(0) is among the insert cases
// because 0 appends instead of overwriting.
INSTANTIATE_TEST_SUITE_P(
    Rights, RightsTest,
    ::testing::Values(RightsCase{"EditWithoutModify", kNvxOpenInsert | kNvxOpenDelete,
                                 [](TNvxAccessor& A) { return A.Edit(); }, 160},
                      RightsCase{"InsertWithoutInsert", kNvxOpenModify | kNvxOpenDelete,
                                 [](TNvxAccessor& A) { return A.BeginInsert(); }, 34},
                      RightsCase{"InsertCopyWithoutInsert", kNvxOpenModify | kNvxOpenDelete,
                                 [](TNvxAccessor& A) { return A.InsertCopy(); }, 34},
                      RightsCase{"StoreNewWithoutInsert", kNvxOpenModify | kNvxOpenDelete,
                                 [](TNvxAccessor& A) { return A.StoreRecord(0); }, 34}),
    [](const ::testing::TestParamInfo<RightsCase>& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------
// Record locks

TEST_F(EditingTest, TwoAccessorsOfOneSessionNeverEditOneRecordAtOnce) {
  const TNvxRltnIdx slot = Filled(3);
  auto a = NewAccessor(slot, "A");
  auto b = NewAccessor(slot, "B");
  ASSERT_EQ(a->GoToRecord(2), TNvxResult::Success());
  ASSERT_EQ(b->GoToRecord(2), TNvxResult::Success());
  ASSERT_EQ(a->Edit(), TNvxResult::Success());
  // The second edit fails at once with 105 instead of waiting. Delete and StoreRecord below meet
  // the same record lock, so no way of writing gets past an open edit.
  EXPECT_EQ(b->Edit(), TNvxResult::Error(105));
  EXPECT_EQ(b->State(), kNvxBrowse);
  EXPECT_EQ(b->Delete(), TNvxResult::Error(105)) << "a record being edited cannot be deleted";
  EXPECT_EQ(b->StoreRecord(2), TNvxResult::Error(105)) << "nor overwritten";
  ASSERT_EQ(a->Post(), TNvxResult::Success());
  // Post has let the record go, so b gets it without any unlock walk. The lines after this show
  // the same for Cancel, and b has to cancel first or a's new edit would itself be refused.
  EXPECT_EQ(b->Edit(), TNvxResult::Success());
  b->Cancel();
  ASSERT_EQ(a->Edit(), TNvxResult::Success());
  a->Cancel();
  EXPECT_EQ(b->Edit(), TNvxResult::Success());
  b->Cancel();
}

TEST_F(EditingTest, ARecordEditedInAnotherProcessIsRefusedUntilItsEditEnds) {
  // Forked before the database opens: the child starts no thread of ours.
  nvxtest::ForkedChild editor([&](nvxtest::ChildChannel& channel) {
    // The child waits here until the parent has made the table. The values 2, 3 and 4 tell which
    // stage failed; the parent expects 0 from Wait.
    if (channel.Receive() != 'g') return 2;
    (void)NvxReplacePageManager(std::make_unique<TNvxPageManager>()).release();
    // The session copied by the fork is ended first, so that the child works only through the one
    // it opens itself.
    EndSessions();
    TNvxLocalSession& session = NewSession();
    Open(session, dir.Path().string());
    auto e = NewAccessor(session, OpenExisting(session));
    // The edit stays open while the child waits for the parent's next letter, which keeps the
    // record locked from this process.
    if (e->GoToRecord(2).Failed() || e->Edit().Failed()) return 3;
    channel.Send('e');
    if (channel.Receive() != 'c') return 4;
    e->Cancel();
    channel.Send('d');
    // Keeps the process alive after its answer. The parent's later success then comes from Cancel
    // and not from locks that vanished with an ended process.
    channel.Receive();
    return 0;
  });
  const TNvxRltnIdx slot = Filled(3);
  auto a = NewAccessor(slot);
  ASSERT_EQ(a->GoToRecord(2), TNvxResult::Success());
  // Let the child take the table's locks: this session gives its idle ones up.
  clock.Advance(100);
  S().UnlockThread()->WalkNow();
  editor.Send('g');
  ASSERT_EQ(editor.Receive(), 'e');
  EXPECT_EQ(a->Edit(), TNvxResult::Error(105));
  EXPECT_EQ(a->State(), kNvxBrowse);
  EXPECT_EQ(a->StoreRecord(2), TNvxResult::Error(105)) << "a buffer written over the record would lose the edit";
  editor.Send('c');
  // Waiting for the answer settles the order: without it the parent could try its edit before the
  // child has cancelled.
  ASSERT_EQ(editor.Receive(), 'd');
  EXPECT_EQ(a->Edit(), TNvxResult::Success()) << S().Services().GetErrorText();
  a->Cancel();
  EXPECT_EQ(editor.Wait(), 0);
}

TEST_F(EditingTest, EditWithoutARecordIsRefusedAndLocksNothing) {
  const TNvxRltnIdx slot = Filled(3);
  auto a = NewAccessor(slot, "A");
  // A new accessor stands on no record, and 19 is the answer when there is none to work on.
  EXPECT_EQ(a->Edit(), TNvxResult::Error(19)) << "before the first record";
  EXPECT_EQ(a->State(), kNvxBrowse);
  ASSERT_EQ(a->GoToRecord(2), TNvxResult::Success());
  EXPECT_EQ(a->Edit(), TNvxResult::Success()) << "no record lock was left behind";
  a->Cancel();
}

TEST_F(EditingTest, AnEditWhoseLockBringsTheRecordsDeletionKeepsNoLock) {
  const TNvxRltnIdx slot = Filled(5);
  auto a = NewAccessor(slot, "A");
  ASSERT_EQ(a->GoToRecord(5), TNvxResult::Success());
  clock.Advance(100);
  S().UnlockThread()->WalkNow();
  {
    TNvxLocalSession& other = NewSession();
    Open(other, dir.Path().string());
    auto b = NewAccessor(other, OpenExisting(other));
    ASSERT_EQ(b->GoToRecord(5), TNvxResult::Success());
    ASSERT_EQ(b->Delete(), TNvxResult::Success()) << other.Services().GetErrorText();
    // The accessor goes before the clock moves on and the other session's unlock walk runs, so
    // that its table locks are idle and the first session can lock again.
    b.reset();
    clock.Advance(100);
    other.UnlockThread()->WalkNow();
  }
  // The accessor still believes in record 5 and learns of the deletion only when Edit takes its
  // lock. It then lands on 4, the new last record, in browse state.
  EXPECT_EQ(a->Edit(), TNvxResult::Error(19)) << "the record went while its lock was taken";
  EXPECT_EQ(a->State(), kNvxBrowse);
  EXPECT_EQ(a->RecordNo(), 4);
  EXPECT_EQ(a->Edit(), TNvxResult::Success()) << "no lock of the deleted record was kept";
  a->Cancel();
}

// ---------------------------------------------------------------------------
// Post, Cancel, Delete, StoreRecord

TEST_F(EditingTest, PostHandsTheStoredRecordAsBeforeImageAfterItWasRewrittenMeanwhile) {
  const TNvxRltnIdx slot = Filled(5);
  auto a = NewAccessor(slot);
  ASSERT_EQ(a->GoToRecord(3), TNvxResult::Success());
  ASSERT_EQ(a->Edit(), TNvxResult::Success());
  ASSERT_EQ(a->SetColumnFromText(kName, "neu", false), TNvxResult::Success());
  // Rewritten behind the edit: its key in the Nr index moves from 30 to 35.
  TNvxRelation& relation = a->Relation();
  // One buffer stays as the before image and the other takes the change; ModifyRecord needs both
  // to move the index key.
  std::vector<uint8_t> stored(static_cast<size_t>(a->RecordSize())), changed;
  ASSERT_EQ(relation.ReadRecord(3, stored.data()), TNvxResult::Success());
  changed = stored;
  relation.SetIntegerField(changed.data(), kNr, false, 35);
  // This goes straight to the relation, which accepts the write although the accessor's edit on
  // record 3 is still open.
  ASSERT_EQ(relation.ModifyRecord(changed.data(), stored.data(), 3, {}), TNvxResult::Success());

  // Post has to use the record as it is stored now, with Nr 35, and not the one read at Edit. With
  // the older image it would look for key 30 to remove, and key 35 would stay in the index
  // pointing at a record that holds 30.
  ASSERT_EQ(a->Post(), TNvxResult::Success()) << S().Services().GetErrorText();
  EXPECT_EQ(NameAt(*a), "neu");
  // The whole edited buffer is written, not just the changed column, so Nr goes back from 35 to
  // 30.
  EXPECT_EQ(NrAt(*a), 30) << "the edit wins";
  // The index follows the record: the stale key 35 went with the before image.
  auto reader = NewAccessor(slot, "Reader");
  bool exact = true;
  EXPECT_EQ(reader->SeekKey(NrIndex(*reader), NrKey(*reader, 35), exact).Raw(), 0);
  // The flag is both input and output of SeekKey, so it is set again before the second search.
  exact = true;
  EXPECT_EQ(reader->SeekKey(NrIndex(*reader), NrKey(*reader, 30), exact).Raw(), 3);
}

TEST_F(EditingTest, CancelOfAnInsertHandsTheAutoNumberBackUnlessAHigherOneWasTaken) {
  const TNvxRltnIdx slot = Filled(2);
  auto a = NewAccessor(slot, "A");
  auto b = NewAccessor(slot, "B");
  ASSERT_EQ(a->GoToRecord(1), TNvxResult::Success());
  ASSERT_EQ(a->BeginInsert(), TNvxResult::Success());
  // With two records stored the number is 3. Cancel hands it back and the second insert gets 3
  // again.
  const int32_t first = a->GetAutoIncValue();
  a->Cancel();
  EXPECT_EQ(a->RecordNo(), 1) << "back on the record current before";
  EXPECT_EQ(a->State(), kNvxBrowse);
  ASSERT_EQ(a->BeginInsert(), TNvxResult::Success());
  EXPECT_EQ(a->GetAutoIncValue(), first);

  ASSERT_EQ(b->BeginInsert(), TNvxResult::Success());
  EXPECT_EQ(b->GetAutoIncValue(), first + 1);
  ASSERT_EQ(b->Post(), TNvxResult::Success());
  a->Cancel();
  ASSERT_EQ(a->BeginInsert(), TNvxResult::Success());
  // b has posted 4 in the meantime, so cancelling 3 cannot lower the counter any more: the next
  // insert gets 5 and the number 3 stays unused.
  EXPECT_EQ(a->GetAutoIncValue(), first + 2);
  a->Cancel();
}

TEST_F(EditingTest, DeletingTheRecordBeingEditedIsRefusedAndAfterCancelMovesToTheFollowing) {
  const TNvxRltnIdx slot = Filled(5);
  auto a = NewAccessor(slot);
  ASSERT_EQ(a->GoToRecord(3), TNvxResult::Success());
  ASSERT_EQ(a->Edit(), TNvxResult::Success());
  // The accessor's own edit counts as well: Delete is refused for the record it is editing itself.
  EXPECT_EQ(a->Delete(), TNvxResult::Error(105));
  EXPECT_EQ(a->RecordNo(), 3);
  a->Cancel();
  ASSERT_EQ(a->Delete(), TNvxResult::Success());
  // The table stays without gaps: the last record, 5, moves into number 3, while record 4 keeps
  // its number and is the following one.
  EXPECT_EQ(a->RecordNo(), 4);
  EXPECT_EQ(NameAt(*a), NameOf(4));
  EXPECT_EQ(a->Relation().GetRecordCount(), 4);
}

TEST_F(EditingTest, StoreRecordOverwritesOrAppendsAndLeavesTheStateAsItWas) {
  const TNvxRltnIdx slot = Filled(2);
  auto a = NewAccessor(slot);
  ASSERT_EQ(a->GoToRecord(1), TNvxResult::Success());
  // In browse state this changes only the accessor's buffer; nothing reaches the table until
  // StoreRecord.
  ASSERT_EQ(a->SetColumnFromText(kName, "kopie", false), TNvxResult::Success());
  ASSERT_EQ(a->StoreRecord(2), TNvxResult::Success());
  EXPECT_EQ(a->RecordNo(), 1);
  // The note is set after record 2 was overwritten, so only the appended record 3 carries it,
  // which is what the pairs checked below expect.
  ASSERT_EQ(a->SetMemoText(kNote, "notiz"), TNvxResult::Success());
  ASSERT_EQ(a->StoreRecord(0), TNvxResult::Success());
  EXPECT_EQ(a->State(), kNvxBrowse);
  EXPECT_EQ(a->RecordNo(), 3);
  // Three records exist now, so 4 is one past the end. Appending is asked for with 0 alone.
  EXPECT_EQ(a->StoreRecord(4), TNvxResult::Error(19));
  EXPECT_EQ(a->StoreRecord(-1), TNvxResult::Error(19));
  // A second accessor reads the records from the table, so the values cannot come from the first
  // one's changed buffer.
  auto reader = NewAccessor(slot, "Reader");
  for (const auto& [n, note] : std::vector<std::pair<int32_t, std::string>>{{2, ""}, {3, "notiz"}}) {
    ASSERT_EQ(reader->GoToRecord(n), TNvxResult::Success());
    EXPECT_EQ(NameAt(*reader), "kopie");
    std::string stored;
    ASSERT_EQ(reader->ReadMemo(kNote, stored, -1), TNvxResult::Success());
    EXPECT_EQ(stored, note);
  }
}

TEST_F(EditingTest, InsertCopyCopiesEveryColumnButTheAutoNumberWithItsLongValues) {
  const TNvxRltnIdx slot = Filled(1);
  auto a = NewAccessor(slot);
  ASSERT_EQ(a->GoToRecord(1), TNvxResult::Success());
  ASSERT_EQ(a->Edit(), TNvxResult::Success());
  ASSERT_EQ(a->SetMemoText(kNote, "eine Notiz"), TNvxResult::Success());
  // The length 5 is given because the value holds a zero byte; without it the string would end
  // after the first byte.
  ASSERT_EQ(a->SetBlobText(kPicture, std::string("\x07\x00pix", 5)), TNvxResult::Success());
  ASSERT_EQ(a->SetWideMemoText(kWide, u"wide \u20AC"), TNvxResult::Success());
  ASSERT_EQ(a->Post(), TNvxResult::Success());
  const int32_t id = a->GetAutoIncValue();

  ASSERT_EQ(a->InsertCopy(), TNvxResult::Success());
  ASSERT_EQ(a->Post(), TNvxResult::Success());
  EXPECT_EQ(a->RecordNo(), 2);
  EXPECT_EQ(a->GetAutoIncValue(), id + 1);
  EXPECT_EQ(NameAt(*a), NameOf(1));
  // Both records now hold Nr 10, which the Nr index accepts: its keys need not be unique.
  EXPECT_EQ(NrAt(*a), 10);
  std::string note, picture;
  std::u16string wide;
  ASSERT_EQ(a->ReadMemo(kNote, note, -1), TNvxResult::Success());
  ASSERT_EQ(a->ReadBlob(kPicture, picture, -1), TNvxResult::Success());
  ASSERT_EQ(a->ReadWideMemo(kWide, wide, -1), TNvxResult::Success());
  EXPECT_EQ(note, "eine Notiz");
  EXPECT_EQ(picture, std::string("\x07\x00pix", 5));
  EXPECT_EQ(wide, u"wide \u20AC");
}

// ---------------------------------------------------------------------------
// Copying values from another accessor

TEST_F(EditingTest, CopyingColumnsFromAnotherAccessorReportsTheFirstFailure) {
  const TNvxRltnIdx slot = Filled(2);
  auto source = NewAccessor(slot, "Source");
  auto target = NewAccessor(slot, "Target");
  ASSERT_EQ(source->GoToRecord(2), TNvxResult::Success());

  TNvxColumnMap same;
  // Only the first Count entries of the map are filled. Source and target columns are equal here
  // because both accessors are on the same table.
  same.Count = 2;
  same.Source[0] = same.Target[0] = kName;
  same.Source[1] = same.Target[1] = kNr;
  ASSERT_EQ(target->BeginInsert(), TNvxResult::Success());
  ASSERT_EQ(target->CopyFieldsFrom(*source, same), TNvxResult::Success());
  ASSERT_EQ(target->Post(), TNvxResult::Success());
  EXPECT_EQ(NameAt(*target), NameOf(2));
  EXPECT_EQ(NrAt(*target), 20);

  // A name is no number: the first entry fails, the second would succeed.
  TNvxColumnMap crossed = same;
  crossed.Source[0] = kName;
  crossed.Target[0] = kNr;
  ASSERT_EQ(target->BeginInsert(), TNvxResult::Success());
  // The entry from Nr to Nr still works after the failed one, so returning the last result would
  // report success for a copy that lost a column.
  EXPECT_TRUE(target->CopyFieldsFrom(*source, crossed).Failed()) << "a later success does not hide it";
  EXPECT_TRUE(target->CopyColumnsFrom(*source, crossed, false).Failed());
  target->Cancel();
}

TEST_F(EditingTest, ANewRecordInTheReadBufferKeepsItsAutoNumberAlsoInTheDefaultAccessor) {
  const TNvxRltnIdx slot = Filled(2);
  // The session hands out this accessor itself, so the test holds a reference and does not own it.
  TNvxAccessor& shown = *S().DefaultAccessor(slot);
  // This prepares a new record in the read buffer, which is why the number is 0 until PostInsert
  // stores it as record 3.
  ASSERT_EQ(shown.InitRecordBuffer(true), TNvxResult::Success());
  EXPECT_EQ(shown.RecordNo(), 0);
  EXPECT_EQ(shown.GetAutoIncValue(), 3) << "the computation must not wipe the record it computes";
  ASSERT_EQ(shown.SetColumnFromText(kName, "drei", false), TNvxResult::Success());
  ASSERT_EQ(shown.PostInsert(), TNvxResult::Success());
  EXPECT_EQ(shown.RecordNo(), 3);
  EXPECT_EQ(shown.GetAutoIncValue(), 3);
  EXPECT_EQ(NameAt(shown), "drei");
  ASSERT_EQ(shown.InsertCopy(), TNvxResult::Success());
  ASSERT_EQ(shown.Post(), TNvxResult::Success());
  EXPECT_EQ(shown.GetAutoIncValue(), 4);
  EXPECT_EQ(NameAt(shown), "drei") << "the copy of the default accessor's record";
}

} // namespace accessor_editing_test
} // namespace
