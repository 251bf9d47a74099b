// The pipe client over a real local socket against scripted peers: whole
// answers in any delivery, and every way a peer can fail giving a clear error
// and a closed connection, never a hang.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "api/remote/NvxClientNamedPipe.h"
#include "api/remote/NvxRemoteFailures.h"
#include "tests/api/remote/RuntimeFolder.h"
#include "tests/api/remote/ScriptedPeer.h"
#include "tests/support/TempDir.h"

namespace {

using remotetest::ScriptedPeer;
using Bytes = std::vector<uint8_t>;

class ClientPipe : public ::testing::Test {
protected:
  // The order of these members matters: runtime is built from dir, so dir must be constructed
  // first, and it is also destroyed last.
  nvxtest::TempDir dir;
  remotetest::RuntimeFolder runtime{dir};
};

// Numbers travel low byte first: 0xD3, 0x0B is 0x0BD3, which is 3027. The first int16 is 1 for a
// request.
const Bytes kRequest = {1, 0, 0xD3, 0x0B, 7, 0}; // command 3027, one int16
// An answer begins with 2 where the request has 1, repeats the command and carries its own int16,
// here 42.
const Bytes kAnswer = {2, 0, 0xD3, 0x0B, 42, 0};

// Rewinding and emptying first lets a used stream take a new request. Exchange puts the answer
// into this same stream.
void PutRequest(ThvMemoryStream& Stream) {
  Stream.SetPosition(0);
  Stream.SetSize(0);
  Stream.WriteBuffer(kRequest.data(), static_cast<int32_t>(kRequest.size()));
}

TEST_F(ClientPipe, NoServerListeningIsUnavailable) {
  TNvxClientNamedPipe pipe(".", kNvxServerPipeName);
  EXPECT_THROW(pipe.Connect(), ENvxRemoteUnavailable);
  EXPECT_FALSE(pipe.Connected());
}

// Cutting the path at its last slash gives the folder. The mask 0777 drops the file type bits from
// st_mode, leaving only the permissions to compare with 0700.
TEST_F(ClientPipe, TheSocketLivesInAFolderOnlyTheUserMayEnter) {
  const std::string path = remotetest::RuntimeFolder::ServerSocket();
  struct stat folder {};
  ASSERT_EQ(::stat(path.substr(0, path.rfind('/')).c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// A dot and an empty name both mean the local socket. Any other server needs a host and a port: a
// bare host, an empty host, a port that is no number, and ports outside 1 to 65535 such as 0 and
// 70000 are all refused.
TEST_F(ClientPipe, ServerNamesLeadToTheLocalSocketOrTcp) {
  EXPECT_FALSE(NvxRemoteEndpointOf(".", kNvxServerPipeName).IsTcp());
  EXPECT_FALSE(NvxRemoteEndpointOf("", kNvxServerPipeName).IsTcp());
  const TNvxRemoteEndpoint tcp = NvxRemoteEndpointOf("db.example:7001", kNvxServerPipeName);
  EXPECT_TRUE(tcp.IsTcp());
  EXPECT_EQ(tcp.Host, "db.example");
  EXPECT_EQ(tcp.Port, 7001);
  for (const char* refused : {"elsewhere.example", "host:0", "host:70000", "host:x", ":7001"})
    EXPECT_THROW((void)NvxRemoteEndpointOf(refused, kNvxServerPipeName), ENvxRemoteUnavailable) << refused;
}

// A whole answer arrives however the peer delivers it.
TEST_F(ClientPipe, AnAnswerIsReadWholeHoweverItIsDelivered) {
  struct Case {
    const char* Name;
    Bytes Answer;
    size_t Piece; // bytes per write; 0: all at once
  };
  // Four header bytes and 20,000 counting bytes make 20,004, which cannot fit one 8 KB read. The
  // counting values make bytes that arrive out of place visible.
  Bytes large = {2, 0, 0xD3, 0x0B};
  for (int i = 0; i < 20000; ++i) large.push_back(static_cast<uint8_t>(i));
  const std::vector<Case> cases = {{"at once", kAnswer, 0}, {"a byte at a time", kAnswer, 1},
                                   {"larger than 8 KB", large, 0}, {"large in 3-byte pieces", large, 3}};
  for (const Case& c : cases) {
    // The peer exists before the client connects. It answers only if the request arrived exactly
    // as written; otherwise it returns, and the client's exchange fails.
    ScriptedPeer peer(remotetest::RuntimeFolder::ServerSocket(), [&](int Fd) {
      if (ScriptedPeer::ReadRequest(Fd) != kRequest) return;
      const Bytes frame = ScriptedPeer::Framed(c.Answer);
      // Piece 0 stands for the whole frame as one write. The std::min below shortens the last
      // piece when the frame is no multiple of the piece size.
      const size_t piece = c.Piece == 0 ? frame.size() : c.Piece;
      for (size_t at = 0; at < frame.size(); at += piece)
        ScriptedPeer::WriteAll(Fd, Bytes(frame.begin() + static_cast<std::ptrdiff_t>(at),
                                         frame.begin() + static_cast<std::ptrdiff_t>(std::min(at + piece, frame.size()))));
      // The peer holds the connection open until the client leaves, so the client has to recognise
      // the end of the answer by its length and not by a close.
      ScriptedPeer::AwaitClose(Fd);
    });
    TNvxClientNamedPipe pipe(".", kNvxServerPipeName);
    pipe.Connect();
    ThvMemoryStream stream;
    PutRequest(stream);
    pipe.Exchange(stream);
    // The size is asserted first so that a short answer stops the test before its bytes are
    // compared. The position must be 0, ready for the answer to be read.
    ASSERT_EQ(stream.GetSize(), static_cast<int64_t>(c.Answer.size())) << c.Name;
    EXPECT_EQ(Bytes(stream.Memory(), stream.Memory() + stream.GetSize()), c.Answer) << c.Name;
    EXPECT_EQ(stream.Position(), 0) << c.Name;
  }
}

// Each failing peer: the exchange raises the error of its kind, and the
// connection is closed so that nothing later is read out of place.
TEST_F(ClientPipe, APeerThatFailsGivesAClearErrorAndClosesTheConnection) {
  // Unavailable covers a peer that leaves or stays silent before its first byte. Malformed covers
  // bytes that did arrive but do not make up a message.
  enum class Outcome { Unavailable, Malformed };
  struct Case {
    const char* Name;
    Bytes Sent; // before the peer closes (or waits)
    bool NeverAnswers;
    Outcome Expected;
    const char* Text;
  };
  // The length bytes read as 0x7FFFFFFF. The framed answer has ten bytes, four of length and six
  // of message, so the cuts below end halfway through the length and one byte before the end.
  Bytes oversized = {0xFF, 0xFF, 0xFF, 0x7F, 2, 0};
  const Bytes whole = ScriptedPeer::Framed(kAnswer);
  const std::vector<Case> cases = {
      {"closed before answering", {}, false, Outcome::Unavailable, "Connection closed by the peer"},
      {"closed inside the length", Bytes(whole.begin(), whole.begin() + 2), false, Outcome::Malformed, kNvxCannotRead},
      {"closed inside the message", Bytes(whole.begin(), whole.end() - 1), false, Outcome::Malformed, kNvxCannotRead},
      {"a length beyond the maximum", oversized, false, Outcome::Malformed, nullptr},
      {"a length below a header", {2, 0, 0, 0, 2, 0}, false, Outcome::Malformed, nullptr},
      {"never answers", {}, true, Outcome::Unavailable, "Timeout while waiting for response"},
  };
  for (const Case& c : cases) {
    ScriptedPeer peer(remotetest::RuntimeFolder::ServerSocket(), [&](int Fd) {
      // The peer takes the request before it fails, so the failure falls in the client's wait for
      // the answer. Returning from this handler closes the connection.
      if (ScriptedPeer::ReadRequest(Fd).empty()) return;
      ScriptedPeer::WriteAll(Fd, c.Sent);
      if (c.NeverAnswers) ScriptedPeer::AwaitClose(Fd);
    });
    TNvxClientNamedPipe pipe(".", kNvxServerPipeName);
    // The short timeout keeps the silent peer from holding up the test run; the other cases end by
    // the peer's bytes or its close.
    pipe.SetReadTimeoutMs(200);
    pipe.Connect();
    ThvMemoryStream stream;
    PutRequest(stream);
    // The type of the exception is checked against the expected outcome in each handler. A case
    // whose Text is null checks the type alone.
    try {
      pipe.Exchange(stream);
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const ENvxRemoteUnavailable& error) {
      EXPECT_EQ(c.Expected, Outcome::Unavailable) << c.Name << ": " << error.what();
      if (c.Text != nullptr) {
        EXPECT_STREQ(error.what(), c.Text) << c.Name;
      }
    } catch (const ENvxRemoteMalformed& error) {
      EXPECT_EQ(c.Expected, Outcome::Malformed) << c.Name << ": " << error.what();
      if (c.Text != nullptr) {
        EXPECT_STREQ(error.what(), c.Text) << c.Name;
      }
    }
    EXPECT_FALSE(pipe.Connected()) << c.Name;
    // After a malformed answer, too, the next exchange reports Unavailable: the pipe stays closed
    // and does not connect again by itself.
    EXPECT_THROW(pipe.Exchange(stream), ENvxRemoteUnavailable) << c.Name;
  }
}

} // namespace
