// Fuzz entry for the remote protocol's decoders on both sides. The input's
// first byte chooses a side and a call; the rest is the message that side
// receives: an answer for one of the client's operations (after a good
// log-in), or a request for the test server's session, which has no local
// session, so every command decodes its fields and answers a bad handle. A
// crash, a read past the message or a sanitizer report is the fault looked
// for; a refused message is the expected answer to garbage.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "api/remote/NvxRemoteFailures.h"
#include "api/remote/NvxRemoteSession.h"
#include "tests/support/RemoteServerSession.h"

namespace {

// Answers the log-in with connection 1, then every request with the input.
class ReplayChannel final : public INvxRemoteChannel {
public:
  ReplayChannel(const uint8_t* Data, size_t Size) : answer_(Data, Data + Size) {}
  bool Connected() const override { return open_; }
  void Close() override { open_ = false; }
  void Exchange(ThvMemoryStream& Message) override {
    Message.SetPosition(0);
    Message.SetSize(0);
    if (first_) {
      const uint8_t logIn[] = {2, 0, 1, 0, 1, 0};
      Message.WriteBuffer(logIn, sizeof logIn);
      first_ = false;
    } else if (!answer_.empty()) {
      Message.WriteBuffer(answer_.data(), static_cast<int32_t>(answer_.size()));
    }
    Message.SetPosition(0);
  }

private:
  std::vector<uint8_t> answer_;
  bool first_ = true;
  bool open_ = true;
};

// Answers carry their request's code: the input's header is made to match so
// that the fields behind it are read.
void RunClient(uint8_t Choice, const uint8_t* Data, size_t Size) {
  TNvxRemoteSession session("db@.", [&](std::string_view) { return std::make_unique<ReplayChannel>(Data, Size); });
  if (session.Init(1) <= 0) return;
  uint8_t record[64];
  char text[32];
  int16_t number = 0;
  uint8_t exact = 0;
  int32_t marks[4] = {};
  char16_t wide[16] = {};
  const int16_t cursors[1] = {257};
  uint8_t block[1820] = {};
  char other[32];
  switch (Choice % 32) {
  case 0: (void)session.OpenTable(u"t", u"", 0, 0, 0); break;
  case 1: (void)session.GetTableList(text, 31); break;
  case 2: (void)session.GetLastError(&number, text, 31); break;
  case 3: (void)session.CursorReadRecord(257, record, sizeof record); break;
  case 4: (void)session.CursorSearchKey(257, "k", u"x", &exact); break;
  case 5: (void)session.CursorGetBlobSize(257, 1, 0, &number); break;
  case 6: (void)session.CursorReadBlob(257, record, sizeof record); break;
  case 7: (void)session.GetTableName(1, text, 31, 0); break;
  case 8: (void)session.CursorGetMarks(257, marks, 4); break;
  case 9: (void)session.CursorGetKeyText(257, wide, 15); break;
  case 10: (void)session.ExecuteStatements(0, cursors, 1, record, u"x", sizeof record); break;
  case 12: (void)session.TableGetLink(1, text, other, 31, 31); break;
  case 13: (void)session.TableGetProperties(1, block); break;
  case 14: (void)session.TableGetInfo(1, block); break;
  case 15: (void)session.TableGetRelationTables(1, text, sizeof text); break;
  case 16: (void)session.CursorLookupLink(257, 1, u"x", &number); break;
  case 17: (void)session.CursorGetLinkText(257, 1, 70000, wide, 15); break;
  case 18: (void)session.CursorGetLockInfo(257, record, sizeof record); break;
  case 19: (void)session.GetDefaultSessionSettings(block); break;
  case 20: (void)session.TableCreateRelation(1, block); break;
  case 21: (void)session.TableGetFulltextIndex(1, 1, block); break;
  default: (void)session.CallInt32(TNvxRemoteCommand::CursorFirst, 257); break;
  }
}

void RunServer(const uint8_t* Data, size_t Size) {
  // The log-in would make a local session; the fuzz stays with decoding.
  if (Size >= 4 && Data[2] == 1 && Data[3] == 0) return;
  nvxtest::RemoteServerSession session("/nonexistent-root");
  ThvMemoryStream message;
  if (Size > 0) message.WriteBuffer(Data, static_cast<int32_t>(Size));
  message.SetPosition(0);
  try {
    session.Answer(message);
  } catch (const ENvxRemoteMalformed&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1 || Size > (1u << 16)) return 0;
  const uint8_t choice = Data[0];
  if (choice & 0x80) RunServer(Data + 1, Size - 1);
  else RunClient(choice, Data + 1, Size - 1);
  return 0;
}
