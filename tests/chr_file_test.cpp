// The stroked-font files: the format itself, and how load_font finds,
// checks and keeps them.
#include "graphics/chr_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "graphics/stroke_font.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Reads a real font from the build's output directory, so the loading tests start from a complete
// file and damage or move copies of it.
Bytes built_font(std::string_view name) { return klopf_test::read_bytes(fs::path(KLOPF_BIN_DIR) / std::string(name)); }

TEST(ChrFormat, EncodedFontDecodesToTheSameStrokes) {
  std::array<platform::chr::Glyph, 256> glyphs;
  // A glyph is its advance followed by its strokes, each a list of points. The codes not set here
  // stay empty, which the checks on 'A' below rely on: advance 0 and no strokes.
  glyphs['L'] = {20, {{{2, 0}, {2, 30}, {18, 30}}}};
  glyphs['.'] = {6, {{{3, 30}}}};
  Bytes bytes;
  ASSERT_TRUE(platform::chr::encode(3, {30, 30, 8}, glyphs, bytes));

  platform::chr::Font font;
  ASSERT_EQ(platform::chr::decode(bytes, font), platform::chr::Status::ok);
  EXPECT_EQ(font.font_number, 3);
  EXPECT_EQ(font.metrics.cap_height, 30);
  EXPECT_EQ(font.metrics.descender, 8);
  EXPECT_EQ(font.advance('L'), 20);
  EXPECT_EQ(font.advance('A'), 0);
  std::vector<std::vector<std::pair<int, int>>> seen;
  // The callback runs once for each stroke, so opening a new list per call keeps the stroke
  // boundaries in the comparison. One stroke of three points and three strokes of one point would
  // not compare equal.
  font.for_each_stroke('L', [&](const platform::chr::Point* p, int n) {
    seen.emplace_back();
    for (int i = 0; i < n; ++i) seen.back().push_back({p[i].x, p[i].y});
  });
  EXPECT_EQ(seen, (std::vector<std::vector<std::pair<int, int>>>{{{2, 0}, {2, 30}, {18, 30}}}));
  int strokes_of_a = 0;
  font.for_each_stroke('A', [&](const platform::chr::Point*, int) { ++strokes_of_a; });
  EXPECT_EQ(strokes_of_a, 0);
}

// The light strokes are kept apart from the glyph's own and drawn up to
// their size; a font without them draws its own strokes at every size.
TEST(ChrFormat, LightStrokesDecodeApartAndServeTheirSizes) {
  using Seen = std::vector<std::vector<std::pair<int, int>>>;
  // Collects what for_each_stroke hands out as nested lists of points. The light flag is passed
  // on, so the same helper reads both sets of strokes.
  const auto strokes_of = [](const platform::chr::Font& font, unsigned char code, bool light) {
    Seen seen;
    font.for_each_stroke(
        code,
        [&](const platform::chr::Point* p, int n) {
          seen.emplace_back();
          for (int i = 0; i < n; ++i) seen.back().push_back({p[i].x, p[i].y});
        },
        light);
    return seen;
  };
  std::array<platform::chr::Glyph, 256> glyphs;
  // The two sets differ on purpose: two stems at x 2 and 3 as the glyph's own strokes, one stem at
  // x 2 as its light ones. A decoder that mixed them up would be noticed.
  glyphs['H'] = {20, {{{2, 0}, {2, 30}}, {{3, 0}, {3, 30}}}, {{{2, 0}, {2, 30}}}};
  for (int light_sizes : {0, 1, 3}) {
    SCOPED_TRACE("light strokes up to size " + std::to_string(light_sizes));
    platform::chr::Metrics metrics{30, 30, 8};
    metrics.light_up_to_size = light_sizes;
    Bytes bytes;
    ASSERT_TRUE(platform::chr::encode(1, metrics, glyphs, bytes));
    platform::chr::Font font;
    ASSERT_EQ(platform::chr::decode(bytes, font), platform::chr::Status::ok);
    EXPECT_EQ(font.metrics.light_up_to_size, light_sizes);
    EXPECT_EQ(strokes_of(font, 'H', false), (Seen{{{2, 0}, {2, 30}}, {{3, 0}, {3, 30}}}));
    // With size 0 the font has no light strokes, so asking for them must give the glyph's own two
    // stems. With 1 or 3 it must give the single stem.
    const Seen light = light_sizes > 0 ? Seen{{{2, 0}, {2, 30}}} : strokes_of(font, 'H', false);
    EXPECT_EQ(strokes_of(font, 'H', true), light);
    // The limit is inclusive: a font with light strokes up to size 3 uses them at 1, 2 and 3 and
    // its own strokes from 4 on.
    for (int size = 1; size <= 10; ++size) EXPECT_EQ(font.light_at(size), size <= light_sizes) << size;
  }
  platform::chr::Metrics too_far{30, 30, 8};
  too_far.light_up_to_size = 11;
  Bytes bytes;
  EXPECT_FALSE(platform::chr::encode(1, too_far, glyphs, bytes)) << "sizes go up to 10";
}

TEST(ChrFormat, EncoderRefusesWhatTheFormatCannotHold) {
  std::array<platform::chr::Glyph, 256> glyphs;
  Bytes bytes;
  glyphs['X'] = {10, {{{11, 0}}}};  // beyond its advance
  EXPECT_FALSE(platform::chr::encode(1, {30, 30, 8}, glyphs, bytes));
  // The lowest row allowed is baseline plus descender, 30 + 8 = 38, so 39 is one too far. The
  // glyph with y 38 further down is accepted.
  glyphs['X'] = {10, {{{5, 39}}}};  // below the descender
  EXPECT_FALSE(platform::chr::encode(1, {30, 30, 8}, glyphs, bytes));
  glyphs['X'] = {10, {{}}};  // a stroke without points
  EXPECT_FALSE(platform::chr::encode(1, {30, 30, 8}, glyphs, bytes));
  // The glyph is valid from here on, so the next refusal can come only from font number 5, and the
  // same glyph passes under number 1.
  glyphs['X'] = {10, {{{5, 38}}}};
  EXPECT_FALSE(platform::chr::encode(5, {30, 30, 8}, glyphs, bytes));
  EXPECT_TRUE(platform::chr::encode(1, {30, 30, 8}, glyphs, bytes));
}

using Strokes = std::vector<std::vector<platform::chr::Point>>;

// A font file written byte by byte, without the encoder's checks: every code
// has `advance` and the same strokes, its glyph entries sharing one copy.
Bytes shared_glyph_font(platform::chr::Metrics metrics, std::uint8_t advance, const Strokes& strokes) {
  Bytes data;
  for (const auto& stroke : strokes) {
    data.push_back(static_cast<std::uint8_t>(stroke.size()));
    for (platform::chr::Point p : stroke) data.push_back(p.x), data.push_back(p.y);
  }
  Bytes bytes;
  // Room for all of it at once: the header, both glyph tables, the strokes.
  bytes.reserve(std::size(platform::chr::signature) + 9 + platform::chr::glyph_count * 7 + data.size());
  bytes.assign(std::begin(platform::chr::signature), std::end(platform::chr::signature));
  const auto u8 = [](auto v) { return static_cast<std::uint8_t>(v); };
  bytes.insert(bytes.end(),
               {u8(platform::chr::format_version), 0, 1, u8(metrics.cap_height), u8(metrics.baseline),
                u8(metrics.descender), u8(data.size() & 0xFF), u8(data.size() >> 8), u8(metrics.light_up_to_size)});
  for (std::size_t code = 0; code < platform::chr::glyph_count; ++code) {
    bytes.insert(bytes.end(), {advance, u8(strokes.size()), 0, 0});
  }
  for (std::size_t code = 0; code < platform::chr::glyph_count; ++code) {
    bytes.insert(bytes.end(), {u8(strokes.size()), 0, 0});  // the light strokes: the same
  }
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// `count` points on one spot, in strokes of at most 255.
Strokes points_on_one_spot(int count) {
  Strokes strokes;
  // A stroke's point count is a single byte, hence the pieces of 255: 1024 points become four full
  // strokes and one of 4. As the points coincide, the strokes have no length and only the number
  // of points is tested.
  for (; count > 0; count -= 255) strokes.emplace_back(std::min(count, 255), platform::chr::Point{5, 5});
  return strokes;
}

// A zigzag along the top line between x 0 and 100, `length` font units long.
Strokes zigzag(int length) {
  std::vector<platform::chr::Point> stroke{{0, 0}};
  for (int x = 0; length > 0; length -= 100) {
    // Each leg runs up to 100 units to the right from 0, or back from 100. A length of 1280 makes
    // twelve full legs and a last one to x 80; 129 goes to 100 and then back 29 to 71.
    x = x == 0 ? std::min(length, 100) : x - std::min(length, 100);
    stroke.push_back({static_cast<std::uint8_t>(x), 0});
  }
  return {stroke};
}

// The font the fuzzer found slow to draw (kept as
// tests/fuzz/crashes/font_file/slow_strokes.chr): cap height 1, every glyph
// 128 strokes of 255 points zigzagging across the whole cell.
constexpr platform::chr::Metrics slow_font_metrics{1, 1, 254};
Strokes slow_font_strokes() {
  Strokes strokes(128);
  for (auto& stroke : strokes) {
    // Even points lie at (0, 0) and odd ones at (255, 255), so each stroke crosses the cell 254
    // times.
    for (int p = 0; p < 255; ++p) stroke.push_back(p % 2 ? platform::chr::Point{255, 255} : platform::chr::Point{});
  }
  return strokes;
}

// A font may ask for only so much drawing (docs/font-files.md); the one the
// fuzzer made to be slow is refused, and the bound sits far above the real
// fonts' largest glyphs.
TEST(ChrFormat, RefusesGlyphsOverTheDrawingBound) {
  struct Case {
    const char* what;
    platform::chr::Metrics metrics;
    Strokes strokes;
    bool fits;
  };
  // The pairs sit on both sides of each bound. Points are limited to 1024; the length is limited
  // to 128 cap heights, which is 1280 units at cap height 10 but only 128 at cap height 1.
  const Case cases[] = {
      {"made to be slow", slow_font_metrics, slow_font_strokes(), false},
      {"1024 points", {10, 10, 5}, points_on_one_spot(1024), true},
      {"1025 points", {10, 10, 5}, points_on_one_spot(1025), false},
      {"128 cap heights long", {10, 10, 5}, zigzag(1280), true},
      {"a unit longer", {10, 10, 5}, zigzag(1281), false},
      {"the longest for cap height 1", {1, 1, 5}, zigzag(128), true},
      {"too long for cap height 1", {1, 1, 5}, zigzag(129), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The hand-written bytes bypass the encoder, so the decoder has to refuse the glyph by itself.
    // The encoder then gets the same strokes and must reach the same verdict.
    const Bytes bytes = shared_glyph_font(c.metrics, 255, c.strokes);
    platform::chr::Font font;
    EXPECT_EQ(platform::chr::decode(bytes, font), c.fits ? platform::chr::Status::ok : platform::chr::Status::invalid);
    std::array<platform::chr::Glyph, 256> glyphs;
    glyphs['W'] = {255, c.strokes};
    Bytes encoded;
    EXPECT_EQ(platform::chr::encode(1, c.metrics, glyphs, encoded), c.fits) << "the converter agrees";
  }
}

// Each test runs in an empty current directory with no fonts loaded, and a
// second empty directory to hand to load_font.
class LoadFont : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's
    // directories. Leftovers under the same name are removed before use.
    root_ = fs::path(::testing::TempDir()) / ("chr_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "cwd");
    fs::create_directories(root_ / "fonts");
    previous_ = fs::current_path();
    // load_font also looks in the current directory, so a font lying where the tests were started
    // could otherwise change a result.
    fs::current_path(root_ / "cwd");
    // Loaded fonts outlive a test within the process. Without unloading, a font from an earlier
    // test would be found although its file is gone.
    platform::unload_fonts();
  }
  void TearDown() override {
    platform::unload_fonts();
    // The old directory is restored before the removal, so the process is not left standing in a
    // deleted one.
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  fs::path dir() const { return root_ / "fonts"; }
  fs::path cwd() const { return root_ / "cwd"; }
  std::int16_t load_triplex() { return platform::load_font(1, dir().string()); }

  fs::path root_, previous_;
};

// Offsets into a font file (docs/font-files.md).
constexpr std::size_t glyph_entry(unsigned char code) { return platform::chr::glyph_table_offset + code * 4; }
// A light entry has three bytes, stroke count and offset, against four in the glyph table, because
// the advance is stored only there. For 'H', code 72, that is 216 bytes into this table and 288
// into the other.
constexpr std::size_t light_entry(unsigned char code) { return platform::chr::light_table_offset + code * 3; }
// Gives the position of the stroke's count byte, so + 1 is the x of its first point and + 2 the y.
// The offset is stored low byte first: 0x34, 0x12 means 0x1234.
std::size_t first_stroke(const Bytes& b, unsigned char code) {
  const std::size_t e = glyph_entry(code);
  return platform::chr::stroke_data_offset + (std::size_t{b[e + 2]} | (std::size_t{b[e + 3]} << 8));
}
std::size_t first_light_stroke(const Bytes& b, unsigned char code) {
  const std::size_t e = light_entry(code);
  return platform::chr::stroke_data_offset + (std::size_t{b[e + 1]} | (std::size_t{b[e + 2]} << 8));
}

TEST_F(LoadFont, RejectsDamagedFiles) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::int16_t expected;
  };
  // The expected codes are 0 for loaded, -13 for an invalid font file and -18 for a wrong version.
  // Most rows change only a byte or two, so that one particular check has to catch the damage.
  const Case cases[] = {
      {"intact", [](Bytes&) {}, 0},
      {"empty", [](Bytes& b) { b.clear(); }, -13},
      {"header cut short", [](Bytes& b) { b.resize(12); }, -13},
      {"last byte missing", [](Bytes& b) { b.pop_back(); }, -13},
      {"a byte too many", [](Bytes& b) { b.push_back(0); }, -13},
      {"other signature", [](Bytes& b) { b[0] = 'X'; }, -13},
      {"random bytes",
       [](Bytes& b) {
         // The fixed seed gives the same bytes in every run, so a failure can be repeated.
         std::mt19937 random(7);
         for (auto& byte : b) byte = static_cast<std::uint8_t>(random());
       },
       -13},
      {"random body after a good header",
       [](Bytes& b) {
         std::mt19937 random(11);
         // Header and file length stay right here, so the refusal has to come from checking the
         // tables and strokes behind them.
         for (std::size_t i = platform::chr::header_size; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(random());
       },
       -13},
      {"version 1, before the light strokes", [](Bytes& b) { b[8] = 1; }, -18},
      {"version 3", [](Bytes& b) { b[8] = 3; }, -18},
      {"version 0x0200", [](Bytes& b) { b[8] = 0, b[9] = 2; }, -18},
      // A file that holds no font, or another font than its name says, is
      // not this font's file: an invalid font file, named in the message.
      {"font number 0", [](Bytes& b) { b[10] = 0; }, -13},
      {"font number 5", [](Bytes& b) { b[10] = 5; }, -13},
      {"font number 255", [](Bytes& b) { b[10] = 255; }, -13},
      {"another font's number", [](Bytes& b) { b[10] = 2; }, -13},
      {"no cap height", [](Bytes& b) { b[11] = 0; }, -13},
      {"light strokes up to size 11", [](Bytes& b) { b[16] = 11; }, -13},
      {"light stroke offset past the data",
       [](Bytes& b) { b[light_entry('H') + 1] = 0xFF, b[light_entry('H') + 2] = 0xFF; }, -13},
      {"light point beyond the advance", [](Bytes& b) { b[first_light_stroke(b, 'H') + 1] = b[glyph_entry('H')] + 1; },
       -13},
      {"stroke offset past the data", [](Bytes& b) { b[glyph_entry('H') + 2] = 0xFF, b[glyph_entry('H') + 3] = 0xFF; },
       -13},
      {"stroke without points", [](Bytes& b) { b[first_stroke(b, 'H')] = 0; }, -13},
      {"point below the cell", [](Bytes& b) { b[first_stroke(b, 'H') + 2] = 255; }, -13},
      {"point beyond the advance", [](Bytes& b) { b[first_stroke(b, 'H') + 1] = b[glyph_entry('H')] + 1; }, -13},
  };
  const Bytes good = built_font("TRIPLEX.CHR");
  // The rows below write at computed positions in the tables and stroke data, which a missing or
  // tiny file would not have.
  ASSERT_GT(good.size(), platform::chr::stroke_data_offset);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each row keeps the damages from adding up.
    Bytes bytes = good;
    c.damage(bytes);
    klopf_test::write_bytes(dir() / "TRIPLEX.CHR", bytes);
    // The intact row leaves the font loaded. Without unloading, the next row would get 0 from
    // memory and its damaged file would never be looked at.
    platform::unload_fonts();
    EXPECT_EQ(load_triplex(), c.expected);
    // A font that failed to load stays unusable.
    EXPECT_EQ(platform::text_width("H", {1, 0, 4, 0, 2}) > 0, c.expected == 0);
  }
}

TEST_F(LoadFont, AFontMadeToBeSlowIsInvalid) {
  // The file carries font number 1 and the right name, so nothing but the drawing bound stands in
  // its way.
  klopf_test::write_bytes(dir() / "TRIPLEX.CHR", shared_glyph_font(slow_font_metrics, 255, slow_font_strokes()));
  EXPECT_EQ(load_triplex(), -13);
  EXPECT_EQ(platform::text_width("64", {1, 0, 4, 0, 2}), 0) << "and stays unusable";
}

TEST_F(LoadFont, HugeFileIsInvalidWithoutBeingRead) {
  const fs::path huge = dir() / "TRIPLEX.CHR";
  klopf_test::write_bytes(huge, built_font("TRIPLEX.CHR"));
  // The size is 17 MiB. The file exists, so the answer is -13 for an invalid font and not -8 for a
  // missing one.
  fs::resize_file(huge, 17u << 20);  // sparse: its start is a valid font
  EXPECT_EQ(load_triplex(), -13);
}

TEST_F(LoadFont, MissingFileIsNotFound) {
  EXPECT_EQ(load_triplex(), -8);
  // An empty directory argument leaves just the current directory to search, which SetUp made
  // empty.
  EXPECT_EQ(platform::load_font(4, ""), -8);
}

TEST_F(LoadFont, OnlyRegularFilesCount) {
  fs::create_directory(dir() / "TRIPLEX.CHR");
  // Both places now hold the right name but no regular file, so the search ends in -8. Opening a
  // FIFO for reading normally blocks until someone writes, which would hang the test here.
  ASSERT_EQ(::mkfifo((cwd() / "TRIPLEX.CHR").c_str(), 0600), 0);  // must not wait for a writer
  EXPECT_EQ(load_triplex(), -8);
  // The FIFO has to go first, or the write would open the pipe instead of creating a regular file.
  fs::remove(cwd() / "TRIPLEX.CHR");
  klopf_test::write_bytes(cwd() / "TRIPLEX.CHR", built_font("TRIPLEX.CHR"));
  EXPECT_EQ(load_triplex(), 0) << "the directory of that name is passed over";
}

TEST_F(LoadFont, SeeksTheGivenDirectoryFirstThenTheCurrentOne) {
  Bytes bad = built_font("TRIPLEX.CHR");
  // The bad copy differs in its version byte, so it answers -18. That tells it apart from a good
  // file (0) and from no file at all (-8), and so shows which of the two places was used.
  bad[8] = 9;
  struct Case {
    bool in_dir_good, in_dir_bad, in_cwd_good, in_cwd_bad;
    std::string directory;  // how the directory is typed
    std::int16_t expected;
  };
  const std::string typed = dir().string();
  const Case cases[] = {
      {true, false, false, true, typed, 0},         // the given directory wins
      {false, true, true, false, typed, -18},       // the first file found is the one used
      {false, false, true, false, typed, 0},        // not there: the current directory
      {false, false, true, false, "", 0},           // no directory given
      {true, false, false, false, typed + "/", 0},  // taken as typed, trailing slash and all
      {true, false, false, false, typed + "/nowhere", -8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("directory \"" + c.directory + "\" expecting " + std::to_string(c.expected));
    // Removing a file that is not there is no error, so each row can clear both places whatever
    // the row before has written.
    fs::remove(dir() / "TRIPLEX.CHR");
    fs::remove(cwd() / "TRIPLEX.CHR");
    if (c.in_dir_good) klopf_test::write_bytes(dir() / "TRIPLEX.CHR", built_font("TRIPLEX.CHR"));
    if (c.in_dir_bad) klopf_test::write_bytes(dir() / "TRIPLEX.CHR", bad);
    if (c.in_cwd_good) klopf_test::write_bytes(cwd() / "TRIPLEX.CHR", built_font("TRIPLEX.CHR"));
    if (c.in_cwd_bad) klopf_test::write_bytes(cwd() / "TRIPLEX.CHR", bad);
    // A font loaded by the first row would make the second return 0 instead of the expected -18.
    platform::unload_fonts();
    EXPECT_EQ(platform::load_font(1, c.directory), c.expected);
  }
}

TEST_F(LoadFont, KeepsALoadedFontUntilUnloaded) {
  klopf_test::write_bytes(dir() / "SANSSERF.CHR", built_font("SANSSERF.CHR"));
  ASSERT_EQ(platform::load_font(3, dir().string()), 0);
  // With the file gone, the second load can succeed only from memory. After unload_fonts the same
  // call has to search again and returns -8.
  fs::remove(dir() / "SANSSERF.CHR");
  EXPECT_EQ(platform::load_font(3, dir().string()), 0) << "not read again";
  EXPECT_GT(platform::text_width("X", {3, 0, 4, 0, 2}), 0);
  platform::unload_fonts();
  EXPECT_EQ(platform::text_width("X", {3, 0, 4, 0, 2}), 0);
  EXPECT_EQ(platform::load_font(3, dir().string()), -8);
}

TEST_F(LoadFont, FontNumbers) {
  // The directory is still empty at this point, so 0 shows that no file was looked for. Numbers
  // outside 0..4 give -14, which is kept apart from -8 for a missing file.
  EXPECT_EQ(platform::load_font(0, dir().string()), 0) << "the bitmap font needs no file";
  EXPECT_EQ(platform::load_font(5, dir().string()), -14);
  EXPECT_EQ(platform::load_font(-1, dir().string()), -14);
  for (int font = 1; font <= 4; ++font) {
    // Each file is written under the name font_file_name gives, so this also checks that name and
    // number match: a file holding another font's number would be refused.
    klopf_test::write_bytes(dir() / std::string(platform::font_file_name(font)),
                            built_font(platform::font_file_name(font)));
    EXPECT_EQ(platform::load_font(font, dir().string()), 0) << font;
  }
  EXPECT_EQ(platform::font_file_name(2), "SMALL.CHR");
  EXPECT_EQ(platform::font_file_name(0), "");
}

}  // namespace
