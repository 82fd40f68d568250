/*
 * Writes graphics driver files and reads a single mode back out of one. A file is a fixed header
 * followed by a payload with one block per driver, each holding its mode records; the encoder and
 * the parser must agree on this layout field by field. Lookup goes from directory search to
 * loading to parsing, and the resulting status is handed back unchanged. The parser checks the
 * whole payload even after it has met the wanted mode, so damage in another driver's block also
 * rejects the file.
 */
#include "platform/driver_file.h"

#include <fstream>
#include <string>
#include <system_error>

namespace platform {
namespace {

constexpr std::string_view signature = "KLOPFGFX";
// The sizes are 8 + 2 + 2 + 4 + 4 bytes.
constexpr std::size_t header_size = 20;  // signature, version, count, length, checksum
constexpr std::size_t mode_record_size = 22;
constexpr int max_modes_per_driver = 16;

// Low byte first: 0x1234 is stored as 34 12. Bits above the sixteenth are dropped.
void put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// Reads little-endian numbers and notes when the data runs out.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool at_end() const { return position_ == bytes_.size(); }
  // Past the end this gives 0 and clears ok_ for good, so callers can read several fields and test
  // ok() once afterwards.
  unsigned u8() {
    if (position_ >= bytes_.size()) {
      ok_ = false;
      return 0;
    }
    return bytes_[position_++];
  }
  unsigned u16() {
    // The low byte is read in its own statement because the operands of | have no fixed evaluation
    // order, and each read moves the position. u32 does the same with its halves.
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

// A plain sum of the bytes, wrapping at 2^32: the bytes 1, 2 and 255 give 258.
std::uint32_t checksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return sum;
}

bool valid_colour_count(unsigned colours) {
  return colours == 2 || colours == 4 || colours == 16 || colours == 256;
}

}  // namespace

std::vector<std::uint8_t> encode_driver_file(std::span<const DriverFileEntry> entries,
                                             std::uint16_t version) {
  // Built before the header, which needs its length and checksum.
  std::vector<std::uint8_t> payload;
  for (const DriverFileEntry& entry : entries) {
    put16(payload, entry.driver);
    put16(payload, entry.modes.size());
    for (const AdapterMode& mode : entry.modes) {
      put16(payload, mode.width);
      put16(payload, mode.height);
      put16(payload, mode.colours);
      payload.insert(payload.end(), mode.palette.begin(), mode.palette.end());
    }
  }
  std::vector<std::uint8_t> file(signature.begin(), signature.end());
  put16(file, version);
  put16(file, entries.size());
  put32(file, payload.size());
  put32(file, checksum(payload));
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

DriverFileStatus parse_driver_file(std::span<const std::uint8_t> bytes, int driver, int mode,
                                   AdapterMode& out) {
  if (bytes.size() < header_size) return DriverFileStatus::invalid;
  if (std::string_view(reinterpret_cast<const char*>(bytes.data()), signature.size()) != signature)
    return DriverFileStatus::invalid;
  // The size test above guarantees these twelve bytes, so ok() need not be asked here.
  Reader header(bytes.subspan(signature.size(), header_size - signature.size()));
  unsigned version = header.u16();
  unsigned driver_count = header.u16();
  std::uint32_t payload_length = header.u32();
  std::uint32_t payload_checksum = header.u32();
  // The version comes first: another version may lay out the rest differently.
  if (version != driver_file_version) return DriverFileStatus::wrong_version;
  std::span<const std::uint8_t> payload = bytes.subspan(header_size);
  // The length must match exactly: extra bytes after the payload are refused just as a cut-off
  // file is.
  if (payload.size() != payload_length || checksum(payload) != payload_checksum)
    return DriverFileStatus::invalid;

  bool found = false, serves_driver = false;
  Reader reader(payload);
  for (unsigned d = 0; d < driver_count; ++d) {
    int number = static_cast<int>(reader.u16());
    int mode_count = static_cast<int>(reader.u16());
    // One ok() test covers both reads. It must come before the numbers are trusted, since a read
    // past the end also yields 0.
    if (!reader.ok() || !adapter_of(number) || mode_count < 1 || mode_count > max_modes_per_driver)
      return DriverFileStatus::invalid;
    // Remembered apart from `found`, so that the end can tell a file without this driver from one
    // that has the driver but not the mode.
    serves_driver = serves_driver || number == driver;
    for (int m = 0; m < mode_count; ++m) {
      AdapterMode record{};
      record.width = static_cast<int>(reader.u16());
      record.height = static_cast<int>(reader.u16());
      record.colours = static_cast<int>(reader.u16());
      for (std::uint8_t& entry : record.palette) entry = static_cast<std::uint8_t>(reader.u8());
      if (!reader.ok()) return DriverFileStatus::invalid;
      bool sane = record.width >= 1 && record.width <= max_width && record.height >= 1 &&
                  record.height <= max_height && valid_colour_count(record.colours);
      // Palette entries are standard colours, so each must be 0..15.
      for (std::uint8_t entry : record.palette) sane = sane && entry < 16;
      if (!sane) return DriverFileStatus::invalid;
      // A record carries no mode number: its position in the driver's block, from 0, is the
      // number. Should a driver have two blocks, the later match replaces the earlier.
      if (number == driver && m == mode) {
        out = record;
        found = true;
      }
    }
  }
  // Bytes left over mean that the counts and the payload length disagree, although the checksum
  // was right.
  if (!reader.at_end()) return DriverFileStatus::invalid;
  if (found) return DriverFileStatus::ok;
  return serves_driver ? DriverFileStatus::mode_not_offered : DriverFileStatus::not_this_driver;
}

DriverFileStatus load_driver_file(const std::filesystem::path& file, int driver, int mode,
                                  AdapterMode& out) {
  std::error_code error;
  // A directory or other non-regular file of this name also counts as not found, which lets the
  // search go on.
  if (!std::filesystem::is_regular_file(file, error)) return DriverFileStatus::not_found;
  std::uintmax_t size = std::filesystem::file_size(file, error);
  // Tested before the buffer is allocated, so an oversized file costs no memory.
  if (error || size > max_driver_file_size) return DriverFileStatus::invalid;
  std::ifstream in(file, std::ios::binary);
  if (!in) return DriverFileStatus::invalid;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that shrank since its size was taken reads short: it is cut off.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return DriverFileStatus::invalid;
  return parse_driver_file(bytes, driver, mode, out);
}

DriverFileStatus find_driver_file(std::string_view file_name, std::string_view first_directory,
                                  int driver, int mode, AdapterMode& out) {
  if (!first_directory.empty()) {
    std::string candidate(first_directory);
    if (candidate.back() != '/') candidate += '/';
    candidate += file_name;
    DriverFileStatus status = load_driver_file(candidate, driver, mode, out);
    // Only a missing file moves the search on. A damaged or outdated file in the first directory
    // is reported, not hidden by another copy elsewhere.
    if (status != DriverFileStatus::not_found) return status;
  }
  // A bare file name is looked up in the current directory.
  return load_driver_file(std::string(file_name), driver, mode, out);
}

}  // namespace platform
