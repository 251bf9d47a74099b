#pragma once
// One connection's side of the test server (RemoteTestServer.h): its local
// session, the cursors it opened and its blob transfers, and the run of one
// request against them through the engine interface's functions.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/hvUtils.h"

class TNvxFormatter;

namespace nvxtest {

class RemoteServerSession {
public:
  explicit RemoteServerSession(std::string Root) : root_(std::move(Root)) {}
  // Closes the local session and all it holds.
  ~RemoteServerSession();
  RemoteServerSession(const RemoteServerSession&) = delete;
  RemoteServerSession& operator=(const RemoteServerSession&) = delete;

  // Takes the request in Message (position 0) and puts the answer in its
  // place. ENvxRemoteMalformed as Run.
  void Answer(ThvMemoryStream& Message);

  // Reads the request fields of Code from In and writes the answer's fields
  // into Out. ENvxRemoteMalformed for a request the connection must not
  // survive (a field past the end, a length beyond what the command allows).
  void Run(int16_t Code, TNvxFormatter& In, TNvxFormatter& Out);

private:
  struct TBlobWrite {
    int16_t Column = 0;
    int32_t Total = 0;
    std::vector<uint8_t> Bytes;
  };

  void RunSession(int16_t Code, TNvxFormatter& In, TNvxFormatter& Out);
  void RunTable(int16_t Code, TNvxFormatter& In, TNvxFormatter& Out);
  void RunCursor(int16_t Code, TNvxFormatter& In, TNvxFormatter& Out);
  void RunBlob(int16_t Code, int16_t Cursor, TNvxFormatter& In, TNvxFormatter& Out);
  // The session's settings and file parameters (1013, 1039, 1055).
  void RunSettings(int16_t Code, TNvxFormatter& In, TNvxFormatter& Out);
  // A table's definition read back, its links, full-text indexes and
  // relations (RemoteServerSessionTables.cpp).
  void RunTableDescriptions(int16_t Code, int16_t Table, TNvxFormatter& In, TNvxFormatter& Out);
  // Links, relations, searches and bulk changes of a cursor
  // (RemoteServerSessionCursors.cpp).
  void RunCursorRelations(int16_t Code, int16_t Cursor, TNvxFormatter& In, TNvxFormatter& Out);
  void RunCursorSearches(int16_t Code, int16_t Cursor, TNvxFormatter& In, TNvxFormatter& Out);

  // Puts the server's own private folder into a settings record: a client
  // never chooses a folder on the server.
  void KeepPrivateFolder(uint8_t* Settings) const;

  // Runs Compile(cursors, code buffer) over the connection's own cursors
  // and answers its result and the code it wrote.
  template <class TCompile>
  void AnswerCode(TNvxFormatter& Out, const std::vector<int16_t>& Cursors, int32_t Capacity, TCompile&& Compile);

  // The database folder below the root for a bare name; empty for any other.
  std::string DatabaseFolder(const std::string& Name) const;
  bool OwnsTable(int16_t Table) const;
  bool OwnsCursor(int16_t Cursor) const { return cursors_.count(Cursor) != 0; }

  std::string root_;
  int16_t session_ = 0; // the local session, made by the log-in
  std::set<int16_t> cursors_;
  std::map<int16_t, std::vector<uint8_t>> blobReads_;
  std::map<int16_t, TBlobWrite> blobWrites_;
};

} // namespace nvxtest
