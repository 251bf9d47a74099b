#pragma once
// Serial lines over termios: open a device exclusively, set its line
// parameters, read with a time-out, write, ask for queue counts.
//
// Device names: "COMn" (n from 1) stands for the path in the environment
// variable NVX_COMn, by default /dev/ttyS(n-1); any other name is a path.
// A line is opened raw (no echo, no line editing, no signals) and locked
// against a second open, also by the same process.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class SerialParity : uint8_t { None, Odd, Even };

struct SerialMode {
  int32_t Baud = 9600;     // a rate termios knows (50 .. 4000000)
  int32_t DataBits = 8;    // 5 .. 8
  SerialParity Parity = SerialParity::None;
  int32_t StopBits = 1;    // 1 or 2
  bool HardwareFlow = false; // RTS/CTS
  bool SoftwareFlow = false; // XON/XOFF both ways
};

// The path a device name stands for.
std::string SerialDevicePath(std::string_view Name);
// The descriptor of the opened line, or -1 (missing, busy, not a terminal).
int OpenSerial(std::string_view Name);
void CloseSerial(int Fd) noexcept;
// false when the line refuses the mode (a rate or byte size it lacks).
bool SetSerialMode(int Fd, const SerialMode& Mode);
// Bytes waiting to be read, or written but not yet sent; -1 when not a line.
int32_t SerialInputCount(int Fd);
int32_t SerialOutputCount(int Fd);
// Up to Count bytes in one read, waiting at most TimeoutMs for the first
// (0: what is there); empty on a silent line, nothing on failure.
std::optional<std::string> SerialRead(int Fd, int32_t Count, int32_t TimeoutMs);
// The bytes written in one write, or -1.
int64_t SerialWrite(int Fd, std::string_view Bytes);

} // namespace platform
