#pragma once
// Sessions and the process-wide list that turns a session handle into its
// session.
//
// A session is one client's working context on one database. The engine
// interface hands sessions out as handles 1 to 100: the 1-based position of
// the session in the list. A handle that is given back is the first one used
// again, so handles stay small.
//
// Creating a session, as the engine interface does it: make the session object,
// Add it to the list (a result below 1 means the list is full: engine result
// -53, Init is not called), then Init it with its handle. Releasing one: Remove.
//
// Every list operation holds the list's critical section, a leaf of the lock
// order (doc/design/locks.md): nothing is called under it, and a session's
// Done runs outside it. A session returned by GetSession is used outside that
// lock; the list does not keep it alive beyond Remove, so a host must not
// release a session while another thread still uses it.
//
// The process's list closes the sessions left open when the process ends
// (returning from main): each in turn, its database closed as CloseDatabase
// closes it (a transaction left running is undone, every change written), before
// any other static object of the engine could be gone: those are never
// destroyed.

#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/hvUtils.h"

class TNvxSession : public TObject {
public:
  // True while the session has a database open.
  virtual bool IsOpen() = 0;
  // Sets the session up for its handle: 0, or a negative engine result.
  virtual int16_t Init(int16_t Handle) = 0;
  // Closes what the session has open; the list frees the object afterwards.
  virtual void Done() = 0;
};

class TSessionList : public TObject {
public:
  static constexpr int16_t kMaxSessions = 100;

  TSessionList() = default;
  // Ends (Done) and frees every session still in the list.
  ~TSessionList() override;
  TSessionList(const TSessionList&) = delete;
  TSessionList& operator=(const TSessionList&) = delete;

  // Stores the session in the first free entry, or appends it while fewer than
  // 100 exist; its handle, or -1 when all 100 hold a session (the session is
  // then freed).
  int16_t Add(std::unique_ptr<TNvxSession> Session);
  // Ends the session (Done) and frees it; its handle becomes free. A handle that
  // names no session changes nothing.
  void Remove(int16_t Handle);
  // True when Handle names a session.
  bool Exists(int16_t Handle);
  // The session of Handle; null for a free entry and for a handle outside the list.
  TNvxSession* GetSession(int16_t Handle);
  // Exists and the session has a database open.
  bool IsOpen(int16_t Handle);
  // Ends and frees every session, lowest handle first. The program calls it
  // before it ends, while what the sessions close still exists.
  void Clear();
  // Changes whenever a session is about to be freed: a session found earlier
  // is still alive while the generation is the one read with it.
  uint64_t Generation() const noexcept { return generation_.load(std::memory_order_acquire); }

private:
  TNvxSession* SessionAt(int16_t Handle) const;

  void NextGeneration() noexcept { generation_.fetch_add(1, std::memory_order_acq_rel); }

  platform::CriticalSection Lock{platform::TLockLevel::SessionList}; // declared first: outlives Sessions
  std::vector<std::unique_ptr<TNvxSession>> Sessions; // entry h - 1 holds the session of handle h, null when free
  std::bitset<kMaxSessions + 1> closing_;   // handles whose Done runs
  std::atomic<uint64_t> generation_{0};
};

// The process's session list.
TSessionList& NvxSessionList();

bool NvxSessionExists(int16_t Handle);
TNvxSession* NvxGetSession(int16_t Handle);
bool NvxSessionIsOpen(int16_t Handle);

// The session of Handle when it is a T; null for a free entry, a handle
// outside the list and a session of another kind. The layers above keep
// their own kinds of session in the one list, so this is the way back from a
// handle to the session class that made it.
template <class T>
T* NvxFindSessionAs(int16_t Handle) {
  return dynamic_cast<T*>(NvxGetSession(Handle));
}

// The session of Handle as a T: null for a free entry or a handle outside the
// list; platform::EInvalidCast when the session is of another kind. The way in
// for the layers above, which check the handle first (NvxSessionExists).
template <class T>
T* NvxGetSessionAs(int16_t Handle) {
  TNvxSession* session = NvxGetSession(Handle);
  if (session == nullptr) return nullptr;
  T* typed = dynamic_cast<T*>(session);
  if (typed == nullptr) throw platform::EInvalidCast();
  return typed;
}
