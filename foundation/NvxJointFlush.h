#pragma once
// A joint flush: the durable flushes of several storages of one container
// (a table's data, index, memo and blob files) made durable by one commit of
// the container instead of one commit each.
//
// While the object lives, the page manager's durable flushes of storages on
// its file system write their pages into the container's open write
// transaction and leave them modified; Commit commits the container once and
// only then marks the written pages clean. A commit that fails, or a joint
// flush that ends without one, leaves every written page modified: nothing is
// marked clean that is not on disk, and the next flush writes it again. A
// joint flush that ends without its commit (a later file's flush failed)
// abandons the container's write transaction once a flush joined it, so that
// whoever commits the container next makes no part of it durable.
//
// The object holds the container's section (its outer lock) from its start
// to its end, so that no other thread flushes to the container meanwhile. On
// any other file system it does nothing: each flush syncs as before.
//
// Usage:
//   TNvxJointFlush joint(*GetPageManager(), &fileSystem);
//   data.Flush(); index.Flush(); memo.Flush();   // pages written, not committed
//   joint.Commit();                              // one container commit; raises on failure

#include <cstdint>
#include <vector>

class ThvFileSystem;
class TNvxPageManager;
class TNvxStorage;
class TNvxStoragePage;

class TNvxJointFlush {
public:
  TNvxJointFlush(TNvxPageManager& Manager, ThvFileSystem* FileSystem);
  ~TNvxJointFlush();
  TNvxJointFlush(const TNvxJointFlush&) = delete;
  TNvxJointFlush& operator=(const TNvxJointFlush&) = delete;

  // Whether the flushes join (the file system is a container).
  bool Active() const noexcept { return fileSystem_ != nullptr; }
  // Whether Commit will commit the container: a joined flush needs it.
  bool Joined() const noexcept { return !storages_.empty(); }
  // Commits the container once when a joined flush wrote anything (or has
  // earlier writes to make durable), then marks the written pages clean.
  // Raises ENvxPageManager when the commit fails; the pages stay modified.
  void Commit();
  // Rolls the container's write transaction back when a flush joined it
  // (TWriteHold::Abandon): nothing written in it reaches the disk, whoever
  // commits next. The pages stay modified. The end without a commit does so,
  // unless a commit was tried: the container then committed, rolled back
  // itself, or refused without a change, and other writers' work in the
  // transaction stays theirs.
  void Abandon() noexcept;

private:
  friend class TNvxPageManager;

  struct TWrittenPage {
    TNvxStoragePage* Page;
    TNvxStorage* Storage;
    int32_t FirstTile;
  };

  // Called by the page manager under its lock while a flush of Storage is
  // joined: the storage needs the commit, and its pages were written.
  void Join(TNvxStorage& Storage);
  void Written(TNvxStorage& Storage, const std::vector<TNvxStoragePage*>& Pages);

  TNvxPageManager& manager_;
  ThvFileSystem* fileSystem_; // null when inactive
  std::vector<TNvxStorage*> storages_;
  std::vector<TWrittenPage> written_;
  bool commitTried_ = false;
};
