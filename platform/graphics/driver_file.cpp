/*
 * Writes and reads the binary files that list the drivers a file serves and their mode tables.
 * encode_driver_file builds the payload first, because the header in front of it carries the
 * payload's length and checksum. parse_driver_file works in the opposite order, checking
 * signature, version, length and checksum before it trusts a single record. find_driver_file joins
 * the parser to the file search and turns the search's outcome into a driver file status. Both
 * directions go through small little-endian helpers that remember a failure, so callers may test
 * once after several fields.
 */
#include "graphics/driver_file.h"

#include <string>
#include <utility>

#include "graphics/data_file.h"

namespace platform {
namespace {

constexpr std::string_view signature = "KLOPFGFX";
// 8 bytes of signature, then 2 + 2 + 4 + 4, which makes 20; encode_driver_file writes the fields
// in this order and parse_driver_file reads them in the same one.
constexpr std::size_t header_size = 20;  // signature, version, count, length, checksum
constexpr int max_modes_per_driver = 16;

// Writes little-endian numbers; `fits` turns false when a value does not
// fit its field.
class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
  bool fits() const { return fits_; }
  template <typename Number>
  void u16(Number value) {
    // Once false, the flag stays false, so a single check at the end covers each number written. A
    // negative driver number or the value 65536 clears it; the truncated bytes are still appended,
    // and the encoder then drops the whole result.
    fits_ = fits_ && std::in_range<std::uint16_t>(value);
    put(static_cast<std::uint32_t>(value), 2);
  }
  template <typename Number>
  void u32(Number value) {
    fits_ = fits_ && std::in_range<std::uint32_t>(value);
    put(static_cast<std::uint32_t>(value), 4);
  }

 private:
  void put(std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  std::vector<std::uint8_t>& out_;
  bool fits_ = true;
};

// Reads little-endian numbers and notes when the data runs out.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool at_end() const { return position_ == bytes_.size(); }
  unsigned u8() {
    // Past the end the position stays put and zeros are returned, so a truncated record reads as
    // zeros until the caller looks at ok().
    if (position_ >= bytes_.size()) {
      ok_ = false;
      return 0;
    }
    return bytes_[position_++];
  }
  unsigned u16() {
    // The low byte is read in a statement of its own, because C++ does not fix the order in which
    // the two operands of | are evaluated. Bytes 0x34 0x12 give 0x1234.
    unsigned low = u8();
    return low | (u8() << 8);
  }
  std::uint32_t u32() {
    std::uint32_t low = u16();
    return low | (std::uint32_t{u16()} << 16);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool ok_ = true;
};

std::uint32_t checksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return sum;
}

// The counts are powers of two, so that a colour can be cut to the mode by masking with the count
// less one.
bool valid_colour_count(int colours) { return colours == 2 || colours == 4 || colours == 16 || colours == 256; }

}  // namespace

std::vector<std::uint8_t> encode_driver_file(std::span<const DriverFileEntry> entries, std::uint16_t version) {
  std::vector<std::uint8_t> payload;
  Writer body(payload);
  for (const DriverFileEntry& entry : entries) {
    body.u16(entry.driver);
    body.u16(entry.modes.size());
    for (const AdapterMode& mode : entry.modes) {
      body.u16(mode.width);
      body.u16(mode.height);
      body.u16(mode.colours);
      payload.insert(payload.end(), mode.palette.begin(), mode.palette.end());
    }
  }
  std::vector<std::uint8_t> file(signature.begin(), signature.end());
  Writer header(file);
  header.u16(version);
  header.u16(entries.size());
  header.u32(payload.size());
  header.u32(checksum(payload));
  // Both writers are asked, since the payload's numbers and the header's counts and length can
  // each overflow on their own.
  if (!body.fits() || !header.fits()) return {};
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

DriverFileStatus parse_driver_file(std::span<const std::uint8_t> bytes, int driver, int mode, AdapterMode& out) {
  if (bytes.size() < header_size) return DriverFileStatus::invalid;
  if (std::string_view(reinterpret_cast<const char*>(bytes.data()), signature.size()) != signature)
    return DriverFileStatus::invalid;
  Reader header(bytes.subspan(signature.size(), header_size - signature.size()));
  unsigned version = header.u16();
  unsigned driver_count = header.u16();
  std::uint32_t payload_length = header.u32();
  std::uint32_t payload_checksum = header.u32();
  // The version comes first: another version may lay out the rest differently.
  if (version != driver_file_version) return DriverFileStatus::wrong_version;
  std::span<const std::uint8_t> payload = bytes.subspan(header_size);
  // The length must match exactly, so missing bytes and surplus ones are both refused.
  if (payload.size() != payload_length || checksum(payload) != payload_checksum) return DriverFileStatus::invalid;

  bool found = false, serves_driver = false;
  Reader reader(payload);
  for (unsigned d = 0; d < driver_count; ++d) {
    int number = static_cast<int>(reader.u16());
    int mode_count = static_cast<int>(reader.u16());
    if (!reader.ok() || !adapter_of(number) || mode_count < 1 || mode_count > max_modes_per_driver)
      return DriverFileStatus::invalid;
    serves_driver = serves_driver || number == driver;
    // A mode's number is its place in the driver's table, counted from 0; it is not stored in the
    // file.
    for (int m = 0; m < mode_count; ++m) {
      AdapterMode record{};
      record.width = static_cast<int>(reader.u16());
      record.height = static_cast<int>(reader.u16());
      record.colours = static_cast<int>(reader.u16());
      for (std::uint8_t& entry : record.palette) entry = static_cast<std::uint8_t>(reader.u8());
      if (!reader.ok()) return DriverFileStatus::invalid;
      // The size limits matter to the drawing code: raster::bar lays out pattern rows in a buffer
      // of max_width + 8 pixels.
      bool sane = record.width >= 1 && record.width <= max_width && record.height >= 1 && record.height <= max_height &&
                  valid_colour_count(record.colours);
      for (std::uint8_t entry : record.palette) sane = sane && entry < 16;
      if (!sane) return DriverFileStatus::invalid;
      // The loop goes on after a match, so a malformed later record still makes the file invalid.
      // `out` may have been written by then and counts only when the result is ok. If a driver is
      // listed twice, the last matching record wins.
      if (number == driver && m == mode) {
        out = record;
        found = true;
      }
    }
  }
  // Bytes left over after the announced drivers mean that the count and the payload disagree.
  if (!reader.at_end()) return DriverFileStatus::invalid;
  if (found) return DriverFileStatus::ok;
  return serves_driver ? DriverFileStatus::mode_not_offered : DriverFileStatus::not_this_driver;
}

DriverFileStatus find_driver_file(std::string_view file_name, std::string_view first_directory, int driver, int mode,
                                  AdapterMode& out) {
  std::vector<std::uint8_t> bytes;
  switch (read_data_file(file_name, first_directory, max_driver_file_size, bytes)) {
    case DataFileStatus::ok: return parse_driver_file(bytes, driver, mode, out);
    // A file that cannot be read is as good as none, as for fonts: the
    // message names it, and the intro asks for another directory.
    case DataFileStatus::not_found:
    case DataFileStatus::unreadable: return DriverFileStatus::not_found;
    case DataFileStatus::too_large: return DriverFileStatus::invalid;
  }
  return DriverFileStatus::invalid;
}

}  // namespace platform
