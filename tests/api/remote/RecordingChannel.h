#pragma once
// A channel in place of the pipe for tests of the remote session: it keeps
// the bytes of every request and answers each with what the test's responder
// makes of it. The log-in is answered with the connection number given.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/remote/NvxRemoteChannel.h"
#include "api/remote/NvxRemoteSession.h"

namespace remotetest {

using Bytes = std::vector<uint8_t>;

// Message bytes written by hand from the format's tables, independent of the
// formatter under test.
struct Wire {
  Bytes b;
  Wire& I16(int v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  Wire& I32(int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Wire& Text(const std::string& t) {
    I32(static_cast<int32_t>(t.size()));
    b.insert(b.end(), t.begin(), t.end());
    return *this;
  }
  Wire& Wide(const std::u16string& t) {
    I32(static_cast<int32_t>(t.size()));
    for (const char16_t u : t) I16(u);
    return *this;
  }
  Wire& CText(const std::string& t) {
    b.insert(b.end(), t.begin(), t.end());
    b.push_back(0);
    return *this;
  }
  Wire& Block(const Bytes& v) {
    I32(static_cast<int32_t>(v.size()));
    return Raw(v);
  }
  Wire& Raw(const Bytes& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  operator Bytes() const { return b; }
};

inline Wire Request(int Code) { return Wire().I16(1).I16(Code); }
inline Wire Response(int Code) { return Wire().I16(2).I16(Code); }

struct Recording {
  std::vector<Bytes> Requests; // after the log-in
  std::function<Bytes(const Bytes& Request)> Respond;
  bool Open = true;
};

class RecordingChannel final : public INvxRemoteChannel {
public:
  RecordingChannel(std::shared_ptr<Recording> Log, int16_t Connection) : log_(std::move(Log)), connection_(Connection) {}
  bool Connected() const override { return log_->Open; }
  void Close() override { log_->Open = false; }
  void Exchange(ThvMemoryStream& Message) override {
    const Bytes request(Message.Memory(), Message.Memory() + Message.GetSize());
    Bytes answer;
    if (!loggedIn_) {
      answer = Response(1).I16(connection_);
      loggedIn_ = true;
    } else {
      log_->Requests.push_back(request);
      answer = log_->Respond(request);
    }
    Message.SetPosition(0);
    Message.SetSize(0);
    if (!answer.empty()) Message.WriteBuffer(answer.data(), static_cast<int32_t>(answer.size()));
    Message.SetPosition(0);
  }

private:
  std::shared_ptr<Recording> log_;
  int16_t connection_;
  bool loggedIn_ = false;
};

// A remote session of API number SessionNumber logged in as Connection over a
// recording channel.
inline std::unique_ptr<TNvxRemoteSession> RecordedSession(const std::shared_ptr<Recording>& Log,
                                                          int16_t SessionNumber, int16_t Connection) {
  auto session = std::make_unique<TNvxRemoteSession>(
      "db@.", [Log, Connection](std::string_view) { return std::make_unique<RecordingChannel>(Log, Connection); });
  session->Init(SessionNumber);
  return session;
}

} // namespace remotetest
