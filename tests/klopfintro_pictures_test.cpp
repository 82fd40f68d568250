// The title animation's picture at the moments a viewer can see it: after
// the growing outlines, after the wipe, and the burst of circles.
//
// The burst draws its 74 circles and clears the screen in one instant of
// virtual time (no pause lies between them), so no snap can show the circles.
// Its picture is rebuilt instead: the circle calls the program recorded for
// the burst, drawn by the platform's rasterizer onto the snap taken just
// before it.
#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/rasterizer.h"
#include "machine/framebuffer.h"
#include "recording/png_image.h"
#include "rendering/screen_render.h"
#include "support/golden.h"
#include "support/program_run.h"

namespace {

using klopf_test::run_program;

constexpr int burst_ms = 15400;

// Phase 1's last outline stands from 2200 ms, phase 2's first bar comes at
// 2250; phase 4 ends at 5600 and phase 5 draws nothing until the burst.
const char* const moments_script =
    "wait 2225\n"
    "snap after_phase_1\n"
    "wait 7775\n"
    "snap after_phase_4\n"
    "wait 5390\n"
    "snap before_burst\n"
    "key x\n";

klopf_test::ProgramRun run_through_the_moments() {
  auto run = run_program("klopfintro", moments_script);
  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  return run;
}

// The indices back from a picture in the standard colours.
std::unique_ptr<platform::Framebuffer> framebuffer_of(const platform::RgbImage& image) {
  auto framebuffer = std::make_unique<platform::Framebuffer>();
  framebuffer->width = image.width;
  framebuffer->height = image.height;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const platform::Rgb& pixel = image.at(x, y);
      int index = -1;
      for (std::size_t c = 0; c < platform::standard_palette.size() && index < 0; ++c) {
        const platform::Rgb& colour = platform::standard_palette[c];
        if (colour.r == pixel.r && colour.g == pixel.g && colour.b == pixel.b) index = static_cast<int>(c);
      }
      EXPECT_GE(index, 0) << "not a standard colour at (" << x << "," << y << ")";
      framebuffer->set(x, y, static_cast<std::uint8_t>(index < 0 ? 0 : index));
    }
  }
  return framebuffer;
}

// Draws the burst's recorded calls, from its setcolor up to the clear.
void draw_recorded_burst(const std::vector<std::string>& calls, platform::Framebuffer& framebuffer) {
  platform::raster::Pen pen;
  bool in_burst = false;
  int circles = 0;
  for (const std::string& call : calls) {
    std::istringstream words(call);
    int ms = 0;
    std::string name;
    words >> ms >> name;
    if (ms != burst_ms) continue;
    if (name == "setcolor") {
      int colour = 0;
      words >> colour;
      pen.colour = static_cast<std::uint8_t>(colour);
      in_burst = true;
    } else if (in_burst && name == "circle") {
      long long x = 0, y = 0, radius = 0;
      words >> x >> y >> radius;
      platform::raster::circle(framebuffer, x, y, radius, pen);
      ++circles;
    } else if (in_burst && name == "cleardevice") {
      break;
    } else if (in_burst && name != "tone_on") {
      ADD_FAILURE() << "unexpected call in the burst: " << call;
    }
  }
  EXPECT_TRUE(in_burst) << "no burst in calls.log";
  EXPECT_GT(circles, 0);
}

TEST(KlopfintroPictures, AfterTheGrowingOutlinesAndAfterTheWipe) {
  const auto run = run_through_the_moments();
  klopf_test::expect_png_matches_golden(run.record_dir / "after_phase_1.png", "klopfintro_after_phase_1");
  klopf_test::expect_png_matches_golden(run.record_dir / "after_phase_4.png", "klopfintro_after_phase_4");
  // The falling tone draws nothing.
  klopf_test::expect_png_matches_golden(run.record_dir / "before_burst.png", "klopfintro_after_phase_4");
}

TEST(KlopfintroPictures, BurstOfCirclesThenTheClearedScreen) {
  const auto run = run_through_the_moments();
  platform::RgbImage before;
  std::string error;
  ASSERT_TRUE(platform::read_png(run.record_dir / "before_burst.png", before, &error)) << error;
  auto framebuffer = framebuffer_of(before);
  draw_recorded_burst(run.lines("calls.log"), *framebuffer);
  platform::RgbImage burst;
  platform::render_framebuffer(*framebuffer, burst);
  klopf_test::expect_matches_golden(burst, "klopfintro_burst_end");

  // Graphics mode is left with the burst cleared away.
  platform::RgbImage last;
  ASSERT_TRUE(platform::read_png(run.record_dir / "graphics.png", last, &error)) << error;
  const platform::Rgb black = platform::standard_palette[0];
  int lit = 0;
  for (const platform::Rgb& pixel : last.pixels) lit += pixel.r != black.r || pixel.g != black.g || pixel.b != black.b;
  EXPECT_EQ(lit, 0) << "pixels left on the cleared screen";
}

}  // namespace
