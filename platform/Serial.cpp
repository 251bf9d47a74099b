/*
 * Maps a port name to a device path, opens that device as a locked raw line, and then configures,
 * polls and transfers bytes on the plain descriptor. No state is kept here between calls: the
 * caller holds the descriptor from OpenSerial, passes it to the other calls and ends with
 * CloseSerial. OpenSerial leaves the line's speed as it found it, so SetSerialMode has to follow
 * where the rate matters. Reads on the line return at once, and the waiting is done by poll in
 * SerialRead.
 */
#include "platform/Serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

struct BaudRate {
  int32_t Rate;
  speed_t Speed;
};

constexpr BaudRate kBaudRates[] = {
    {50, B50},       {75, B75},         {110, B110},         {134, B134},         {150, B150},
    {200, B200},     {300, B300},       {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// The speed constants are codes that need not equal the rate, hence the table; a rate that is not
// listed gives nothing, with no rounding to a near one.
std::optional<speed_t> SpeedOfRate(int32_t Rate) {
  for (const BaudRate& entry : kBaudRates)
    if (entry.Rate == Rate) return entry.Speed;
  return std::nullopt;
}

std::optional<tcflag_t> CharacterSize(int32_t Bits) {
  switch (Bits) {
  case 5: return CS5;
  case 6: return CS6;
  case 7: return CS7;
  case 8: return CS8;
  default: return std::nullopt;
  }
}

// "COMn" with n from 1: n, else 0.
int ComPortNumber(std::string_view Name) {
  if (Name.size() < 4 || (Name.substr(0, 3) != "COM" && Name.substr(0, 3) != "com")) return 0;
  int number = 0;
  for (const char c : Name.substr(3)) {
    // The limit is tested before the next digit is added, so 9999 is still accepted while a fifth
    // digit after 1000 or more gives 0. That also keeps the int from overflowing on long names.
    if (c < '0' || c > '9' || number > 999) return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

} // namespace

std::string SerialDevicePath(std::string_view Name) {
  const int port = ComPortNumber(Name);
  if (port == 0) return std::string(Name);
  const std::string variable = "NVX_COM" + std::to_string(port);
  // A variable that is set but empty counts as unset. Without one, COM3 becomes /dev/ttyS2.
  if (const char* configured = std::getenv(variable.c_str()); configured != nullptr && *configured != '\0')
    return configured;
  return "/dev/ttyS" + std::to_string(port - 1);
}

namespace {

// Locks an opened line and makes it raw: false when it is busy or no line.
bool PrepareLine(int Fd) {
  // Checked first, so that a path naming an ordinary file is turned away before anything is locked
  // or changed.
  if (::isatty(Fd) == 0) return false;
  // The lock keeps out every other open, the same process's and a
  // privileged one's (which the line's own exclusive mode lets through).
  if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) return false;
  (void)::ioctl(Fd, TIOCEXCL);
  termios line{};
  if (::tcgetattr(Fd, &line) != 0) return false;
  ::cfmakeraw(&line);
  // CLOCAL ignores the modem control lines, so a device that raises no carrier still works; CREAD
  // enables the receiver.
  line.c_cflag |= CLOCAL | CREAD;
  // With both at 0 a read never waits: it returns what has arrived, possibly nothing.
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = 0;
  return ::tcsetattr(Fd, TCSANOW, &line) == 0;
}

} // namespace

int OpenSerial(std::string_view Name) {
  const std::string path = SerialDevicePath(Name);
  // O_NOCTTY keeps the line from becoming the process's controlling terminal, and O_CLOEXEC keeps
  // the descriptor, and the lock with it, from programs started later.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (PrepareLine(fd)) return fd;
  ::close(fd);
  return -1;
}

void CloseSerial(int Fd) noexcept {
  if (Fd >= 0) ::close(Fd);
}

// The rate, size and stop bits are checked before the line is touched, and the changes are
// gathered in a copy that one tcsetattr applies.
bool SetSerialMode(int Fd, const SerialMode& Mode) {
  const std::optional<speed_t> speed = SpeedOfRate(Mode.Baud);
  const std::optional<tcflag_t> size = CharacterSize(Mode.DataBits);
  if (!speed || !size || (Mode.StopBits != 1 && Mode.StopBits != 2)) return false;
  termios line{};
  if (::tcgetattr(Fd, &line) != 0) return false;
  // The present settings are the starting point, so old bits must go first: CSIZE is a field of
  // several bits, and a new size or-ed onto the old could yield a third. Even parity is PARENB
  // with PARODD left clear.
  line.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  line.c_cflag |= *size | CLOCAL | CREAD;
  if (Mode.Parity != SerialParity::None) line.c_cflag |= PARENB;
  if (Mode.Parity == SerialParity::Odd) line.c_cflag |= PARODD;
  if (Mode.StopBits == 2) line.c_cflag |= CSTOPB;
  if (Mode.HardwareFlow) line.c_cflag |= CRTSCTS;
  line.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (Mode.SoftwareFlow) line.c_iflag |= IXON | IXOFF;
  if (::cfsetispeed(&line, *speed) != 0 || ::cfsetospeed(&line, *speed) != 0) return false;
  return ::tcsetattr(Fd, TCSANOW, &line) == 0;
}

int32_t SerialInputCount(int Fd) {
  int count = 0;
  return ::ioctl(Fd, FIONREAD, &count) == 0 ? count : -1;
}

int32_t SerialOutputCount(int Fd) {
  int count = 0;
  return ::ioctl(Fd, TIOCOUTQ, &count) == 0 ? count : -1;
}

std::optional<std::string> SerialRead(int Fd, int32_t Count, int32_t TimeoutMs) {
  if (Count <= 0) return std::string();
  pollfd wait{Fd, POLLIN, 0};
  int ready = 0;
  // A negative time-out is taken as 0, because poll would wait without end on it. A signal during
  // the wait does not count as failure.
  do ready = ::poll(&wait, 1, TimeoutMs > 0 ? TimeoutMs : 0);
  while (ready < 0 && errno == EINTR);
  // A descriptor that is not open makes poll succeed with POLLNVAL set, so the return value alone
  // would not show it.
  if (ready < 0 || (wait.revents & POLLNVAL) != 0) return std::nullopt;
  if (ready == 0) return std::string();
  // Sized for the most that may come, then cut to what the read delivered.
  std::string bytes(static_cast<size_t>(Count), '\0');
  const ssize_t got = ::read(Fd, bytes.data(), bytes.size());
  if (got < 0) return std::nullopt;
  bytes.resize(static_cast<size_t>(got));
  return bytes;
}

// A line may take only part of the bytes; the count tells the caller where to go on.
int64_t SerialWrite(int Fd, std::string_view Bytes) {
  if (Bytes.empty()) return 0;
  ssize_t written = 0;
  do written = ::write(Fd, Bytes.data(), Bytes.size());
  while (written < 0 && errno == EINTR);
  return written < 0 ? -1 : written;
}

} // namespace platform
