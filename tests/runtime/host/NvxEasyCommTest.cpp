// The global class ":Comm" on a pty pair made by socat: this object's end
// is "a", the test's end "b". Line settings are read back by stty on the
// object's own descriptor.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "foundation/NvxCodePage.h"
#include "platform/Serial.h"
#include "runtime/system/NvxEasyComm.h"
#include "tests/runtime/host/MemberCallSupport.h"

// POSIX leaves this declaration to the program. Both spawn calls below pass it on, so that socat
// and stty run in the test's own environment.
extern char** environ;

namespace {

using hosttest::TMemberCall;
using Clock = std::chrono::steady_clock;

// Numbered by position from 1: Close 1, In 2, Mode 3, Open 4, Out 5, Read 6, State 7, Write 8. A
// name put in between would shift those after it and call the wrong member.
enum : uint16_t { kCommClose = 1, kCommIn, kCommMode, kCommOpen, kCommOut, kCommRead, kCommState, kCommWrite };

// socat's pty pair, linked as <folder>/a and <folder>/b, for one test.
class TPtyPair {
public:
  explicit TPtyPair(const std::string& Folder) : a_(Folder + "/a"), b_(Folder + "/b") {
    // Raw and without echo, so bytes cross unchanged and what one end writes does not come back to
    // it.
    const std::string left = "pty,raw,echo=0,link=" + a_;
    const std::string right = "pty,raw,echo=0,link=" + b_;
    const char* argv[] = {"socat", left.c_str(), right.c_str(), nullptr};
    // Returns when the process has started, which is before the links exist; callers go through
    // Ready first. A failed start sets pid_ to -1, which Ready and the destructor both test.
    if (::posix_spawnp(&pid_, "socat", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
  }
  ~TPtyPair() {
    // A pid of 0 or -1 must not reach kill, where it would mean the whole process group or every
    // process the test may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // A copy would signal and wait for the same process a second time.
  TPtyPair(const TPtyPair&) = delete;
  TPtyPair& operator=(const TPtyPair&) = delete;

  // Waits until socat has made both links (false after five seconds).
  bool Ready() const {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (!(std::filesystem::exists(a_) && std::filesystem::exists(b_))) {
      // Besides the deadline, a socat that never started or has already ended stops the waiting at
      // once: with WNOHANG, waitpid answers the pid for an ended child and 0 for a running one.
      if (pid_ <= 0 || Clock::now() > deadline || ::waitpid(pid_, nullptr, WNOHANG) == pid_) return false;
      std::this_thread::yield();
    }
    return true;
  }
  const std::string& A() const { return a_; }
  const std::string& B() const { return b_; }

private:
  std::string a_;
  std::string b_;
  pid_t pid_ = -1;
};

// What "stty -a" prints for the line behind Fd (run on that descriptor, so
// that the line's exclusive mode stays out of the way).
std::string SttyOf(int Fd) {
  // out[0] is the end read here, out[1] the end that becomes stty's standard output.
  int out[2];
  if (::pipe(out) != 0) return {};
  // stty reports on the terminal at its standard input, so Fd is put there instead of opening the
  // line a second time by its path.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, Fd, STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const char* argv[] = {"stty", "-a", nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, "stty", &actions, nullptr, const_cast<char* const*>(argv), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // The write end has been closed in this process by now; were it still open, the loop below would
  // never see the end of the data.
  std::string text;
  char buffer[1024];
  // Reads until stty closes its output. After a failed spawn the loop is not entered and the text
  // stays empty.
  for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  ::close(out[0]);
  if (spawned == 0) ::waitpid(pid, nullptr, 0);
  return text;
}

// Finds Word as a whole word, bounded by a space, a semicolon, a line break or an end of the text.
// So "parodd" is not found in "-parodd", where a minus sign stands before it, and the search goes
// on one character further.
bool HasWord(const std::string& Text, const std::string& Word) {
  for (size_t at = Text.find(Word); at != std::string::npos; at = Text.find(Word, at + 1)) {
    const bool startOk = at == 0 || Text[at - 1] == ' ' || Text[at - 1] == ';' || Text[at - 1] == '\n';
    const size_t end = at + Word.size();
    const bool endOk = end == Text.size() || Text[end] == ' ' || Text[end] == ';' || Text[end] == '\n';
    if (startOk && endOk) return true;
  }
  return false;
}

// Gives each test one object and a fresh pty pair. The object opens end "a" itself through Open,
// while end "b" is an ordinary descriptor on which the test plays the other device.
class CommClass : public ::testing::Test {
protected:
  void SetUp() override {
    // TearDown runs after a skip as well, so it has to cope with pair still null and other still
    // -1.
    if (!hosttest::ToolFound("socat")) GTEST_SKIP() << "socat is missing (tools/setup installs it)";
    pair = std::make_unique<TPtyPair>(dir.Path().string());
    ASSERT_TRUE(pair->Ready()) << "socat made no pty pair";
    // O_NOCTTY keeps the pty from becoming the controlling terminal; O_NONBLOCK lets a test poll
    // this end against a deadline instead of hanging in read.
    other = ::open(pair->B().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
  }
  void TearDown() override {
    // The object goes first, while the line still exists, then the test's own end, and socat last.
    comm.reset();
    if (other >= 0) ::close(other);
    pair.reset();
  }

  int64_t Open() { return TMemberCall(*comm, kCommOpen, {NvxUtf8ToUtf16(pair->A()), int64_t{0}, int64_t{0}}).Integer(); }
  // The seventh argument of the member is not varied by these tests and goes in as 0.
  int64_t Mode(int64_t Channel, int64_t Baud, int64_t Bits, int64_t Parity, int64_t Stop, int64_t Timeout) {
    return TMemberCall(*comm, kCommMode, {Channel, Baud, Bits, Parity, Stop, Timeout, int64_t{0}}).Integer();
  }
  // The answer arrives as UTF-16 and is compared as UTF-8.
  std::string Read(int64_t Channel, int64_t Count) {
    return NvxUtf16ToUtf8(TMemberCall(*comm, kCommRead, {Channel, Count}, true, true).Text());
  }
  // Waits until the object's input queue holds Count bytes.
  bool InputReaches(int64_t Channel, int64_t Count) {
    // Data passes through socat in its own time, so the queue is polled. A refused channel answers
    // -1, which is below Count, and so ends in false at the deadline.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (TMemberCall(*comm, kCommIn, {Channel}).Integer() < Count)
      if (Clock::now() > deadline) return false;
    return true;
  }

  nvxtest::TempDir dir;
  std::unique_ptr<TPtyPair> pair;
  std::unique_ptr<TCommEasyObject> comm = std::make_unique<TCommEasyObject>(1, 0);
  int other = -1;
};

// The line is refused to the same object, to a second object, and again for a missing path and a
// folder, each time with -1. After the close it can be had again.
TEST_F(CommClass, OpenIsExclusive) {
  const int64_t channel = Open();
  ASSERT_GE(channel, 0);
  EXPECT_EQ(Open(), -1) << "a second open of the same line";
  TCommEasyObject second(1, 0);
  EXPECT_EQ(TMemberCall(second, kCommOpen, {NvxUtf8ToUtf16(pair->A()), int64_t{0}, int64_t{0}}).Integer(), -1)
      << "another session's object";
  EXPECT_EQ(TMemberCall(*comm, kCommOpen, {NvxUtf8ToUtf16(dir.File("fehlt")), int64_t{0}, int64_t{0}}).Integer(), -1);
  EXPECT_EQ(TMemberCall(*comm, kCommOpen, {NvxUtf8ToUtf16(dir.File("")), int64_t{0}, int64_t{0}}).Integer(), -1)
      << "a folder is no line";
  EXPECT_EQ(TMemberCall(*comm, kCommClose, {channel}).Integer(), 0);
  EXPECT_GE(Open(), 0) << "open again after closing";
}

TEST_F(CommClass, ModeIsReadBackByStty) {
  const int64_t channel = Open();
  ASSERT_GE(channel, 0);
  struct Case {
    int64_t Baud, Bits, Parity, Stop;
    int64_t Result;
    std::vector<std::string> Words; // in stty -a's answer
  };
  // A pty keeps the rate, parodd and cstopb, but forces cs8 and clears
  // parenb whatever is asked: parity shows through parodd here.
  const Case cases[] = {
      {9600, 8, 2, 1, 0, {"9600", "cs8", "-parodd", "-cstopb"}},
      {115200, 7, 1, 3, 0, {"115200", "parodd", "cstopb"}},
      {0, 8, 0, 1, 0, {"9600", "cs8", "-parodd", "-cstopb"}},
      {19200, 0, 0, 1, -1, {"9600", "cs8"}},   // byte size 10: refused, the line as it was
      {19200, 8, 0, 2, -1, {"9600", "cs8"}},   // one and a half stop bits
      {12345, 8, 0, 1, -1, {"9600", "cs8"}},   // a rate no line has
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mode(channel, c.Baud, c.Bits, c.Parity, c.Stop, 0), c.Result) << c.Baud << " " << c.Bits;
    // The channel number is the object's file descriptor, so it can be handed to stty directly.
    const std::string stty = SttyOf(static_cast<int>(channel));
    for (const std::string& word : c.Words) EXPECT_TRUE(HasWord(stty, word)) << word << " in\n" << stty;
  }
}

TEST_F(CommClass, BytesGoBothWays) {
  const int64_t channel = Open();
  ASSERT_GE(channel, 0);
  ASSERT_EQ(Mode(channel, 9600, 8, 0, 1, 2000), 0);
  ASSERT_EQ(::write(other, "hallo", 5), 5);
  // Without this wait the queue length below could be read before socat has passed all five bytes
  // on.
  ASSERT_TRUE(InputReaches(channel, 5));
  EXPECT_EQ(TMemberCall(*comm, kCommIn, {channel}).Integer(), 5);
  // Takes three of the five bytes and leaves "lo" in the queue, which the next count reports as 2.
  EXPECT_EQ(Read(channel, 3), "hal");
  EXPECT_EQ(TMemberCall(*comm, kCommIn, {channel}).Integer(), 2);
  EXPECT_EQ(Read(channel, 10), "lo") << "what is there, in one read";
  EXPECT_EQ(Read(channel, -4), "") << "a negative count";

  // Five characters go out as five bytes: U+00E4 becomes the single byte E4, not the two bytes of
  // UTF-8.
  EXPECT_EQ(TMemberCall(*comm, kCommWrite, {channel, u"Welt\u00e4"}).Integer(), 5);
  EXPECT_EQ(TMemberCall(*comm, kCommWrite, {channel, u""}).Integer(), 0);
  // The output may have drained already, so no exact count can be expected, just that the call is
  // not refused.
  EXPECT_GE(TMemberCall(*comm, kCommOut, {channel}).Integer(), 0);
  std::string got;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  // The five bytes may come in pieces. An empty line makes the non-blocking read answer -1, which
  // is passed over until the deadline.
  while (got.size() < 5 && Clock::now() < deadline) {
    char buffer[16];
    if (const ssize_t n = ::read(other, buffer, sizeof buffer); n > 0) got.append(buffer, size_t(n));
  }
  EXPECT_EQ(got, "Welt\xe4") << "8-bit characters";
  TMemberCall state(*comm, kCommState, {channel});
  EXPECT_EQ(state.Integer(), 0);
  EXPECT_EQ(state.Error(), 0);
}

TEST_F(CommClass, ASilentLineAnswersEmptyAfterTheTimeout) {
  const int64_t channel = Open();
  ASSERT_GE(channel, 0);
  ASSERT_EQ(Mode(channel, 9600, 8, 0, 1, 500), 0);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(Read(channel, 10), "");
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // The lower bound leaves 50 ms of slack under the 500 ms asked for; the upper one is wide, to
  // allow for a busy machine.
  EXPECT_GE(waited, 450);
  EXPECT_LT(waited, 3000);
  // The same open channel gets a new timeout. The bound of 400 ms below lies under the old 500, so
  // a timeout left in force would be noticed.
  ASSERT_EQ(Mode(channel, 9600, 8, 0, 1, 0), 0);
  const Clock::time_point again = Clock::now();
  EXPECT_EQ(Read(channel, 10), "");
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - again).count(), 400)
      << "Timeout 0 takes what is there";
}

TEST_F(CommClass, OnlyChannelsItOpenedAreAccepted) {
  const int64_t channel = Open();
  ASSERT_GE(channel, 0);
  // An open and valid descriptor of this same process, but not one the object opened; each member
  // must refuse it by its own list and not by whether the number works.
  const int64_t foreign = other;
  EXPECT_EQ(TMemberCall(*comm, kCommWrite, {foreign, u"x"}).Integer(), -1);
  EXPECT_EQ(Mode(foreign, 9600, 8, 0, 1, 0), -1);
  EXPECT_EQ(TMemberCall(*comm, kCommIn, {foreign}).Integer(), -1);
  EXPECT_EQ(TMemberCall(*comm, kCommOut, {foreign}).Integer(), -1);
  EXPECT_EQ(Read(foreign, 1), "");
  EXPECT_EQ(TMemberCall(*comm, kCommClose, {foreign}).Integer(), -1);
  // F_GETFD fails on a closed descriptor, so this tells whether the refused close left it alone.
  EXPECT_NE(::fcntl(other, F_GETFD), -1) << "the foreign descriptor stays open";
  EXPECT_EQ(TMemberCall(*comm, kCommClose, {channel}).Integer(), 0);
  EXPECT_EQ(TMemberCall(*comm, kCommWrite, {channel, u"x"}).Integer(), -1) << "a closed channel";
}

TEST(CommDevices, ComNamesMapToConfiguredPaths) {
  struct Case {
    const char* Name;
    const char* Configured; // NVX_COM2, nullptr: unset
    const char* Path;
  };
  // The number in the name is one higher than the device's: COM1 is ttyS0 and com10 is ttyS9, in
  // either case of letters. A configured path wins over that rule. A path, or COM without a
  // number, comes back unchanged.
  const Case cases[] = {{"COM1", nullptr, "/dev/ttyS0"},     {"com10", nullptr, "/dev/ttyS9"},
                        {"COM2", "/dev/ttyUSB0", "/dev/ttyUSB0"}, {"/dev/ttyACM0", nullptr, "/dev/ttyACM0"},
                        {"COM", nullptr, "COM"},             {"COMX", nullptr, "COMX"}};
  for (const Case& c : cases) {
    // Set for this row and removed after it, so that one row's setting does not reach the next.
    if (c.Configured != nullptr) ::setenv("NVX_COM2", c.Configured, 1);
    EXPECT_EQ(platform::SerialDevicePath(c.Name), c.Path) << c.Name;
    ::unsetenv("NVX_COM2");
  }
}

} // namespace
