#pragma once
// The value types of the emulated PC that the programs' interface and the
// platform's inner parts share: the clock's time of day, the exit handler,
// key codes and scan codes, graphics driver numbers and graphics error codes.
#include <cstdint>

struct ClockTime {
  std::uint16_t hour;
  std::uint16_t minute;
  std::uint16_t second;
  std::uint16_t hundredths;
};

using ExitHandler = void (*)();

// Codes that read_key returns for keys with a character of their own.
namespace key_code {
inline constexpr std::uint8_t extended = 0;  // the next code is a scan code
inline constexpr std::uint8_t ctrl_a = 1;    // Ctrl-A..Ctrl-Z are 1..26
inline constexpr std::uint8_t ctrl_c = 3;
inline constexpr std::uint8_t ctrl_d = 4;
inline constexpr std::uint8_t ctrl_f = 6;
inline constexpr std::uint8_t bell = 7;
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t tab = 9;
inline constexpr std::uint8_t line_feed = 10;
inline constexpr std::uint8_t enter = 13;
inline constexpr std::uint8_t ctrl_s = 19;
inline constexpr std::uint8_t ctrl_z = 26;
inline constexpr std::uint8_t escape = 27;
inline constexpr std::uint8_t space = 32;
}  // namespace key_code

// Scan codes of the keys without a character: read_key gives 0, then one of these.
namespace scan_code {
inline constexpr std::uint8_t f1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t f2 = 60;
inline constexpr std::uint8_t f3 = 61;
inline constexpr std::uint8_t f4 = 62;
inline constexpr std::uint8_t f5 = 63;
inline constexpr std::uint8_t f6 = 64;
inline constexpr std::uint8_t f7 = 65;
inline constexpr std::uint8_t f8 = 66;
inline constexpr std::uint8_t f9 = 67;
inline constexpr std::uint8_t f10 = 68;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;
}  // namespace scan_code

// Graphics driver numbers.
enum GraphicsDriver : std::int16_t {
  DETECT = 0,
  CGA = 1,
  MCGA = 2,
  EGA = 3,
  EGA64 = 4,
  EGAMONO = 5,
  IBM8514 = 6,
  HERCMONO = 7,
  ATT400 = 8,
  VGA = 9,
  PC3270 = 10,
};

// Error codes as graphresult reports them.
enum GraphicsError : std::int16_t {
  grOk = 0,
  grNoInitGraph = -1,
  grNotDetected = -2,
  grFileNotFound = -3,
  grInvalidDriver = -4,
  grNoLoadMem = -5,
  grNoScanMem = -6,
  grNoFloodMem = -7,
  grFontNotFound = -8,
  grNoFontMem = -9,
  grInvalidMode = -10,
  grError = -11,
  grIOerror = -12,
  grInvalidFont = -13,
  grInvalidFontNum = -14,
  grInvalidVersion = -18,
};
