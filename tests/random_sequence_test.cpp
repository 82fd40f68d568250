// The seeded pseudo-random sequence: fixed start, exact arithmetic.
#include "console/random_sequence.h"

#include <gtest/gtest.h>

namespace {

TEST(RandomSequence, FirstValuesFromTheStartSeed) {
  platform::RandomSequence sequence;
  EXPECT_EQ(sequence.below(11), 0);
  EXPECT_EQ(sequence.below(14), 12);
  EXPECT_EQ(sequence.below(11), 10);
  EXPECT_EQ(sequence.below(14), 4);
}

TEST(RandomSequence, ZeroGivesZeroAndStillAdvances) {
  platform::RandomSequence sequence;
  EXPECT_EQ(sequence.below(0), 0);
  EXPECT_EQ(sequence.seed(), 1u);
}

TEST(RandomSequence, SeedWrapsModulo2To32) {
  platform::RandomSequence sequence;
  sequence.set_seed(0xFFFFFFFFu);
  sequence.below(1);
  // 0xFFFFFFFF is -1 modulo 2^32, so the step gives 1 - 134775813, which wraps round to
  // 4160191484.
  EXPECT_EQ(sequence.seed(), 0xFFFFFFFFu * 134775813u + 1u);
  EXPECT_EQ(sequence.seed(), 4160191484u);
}

TEST(RandomSequence, SeedFromClock) {
  platform::RandomSequence sequence;
  sequence.seed_from_clock({23, 59, 59, 50});
  // (59 * 256 + 50) * 65536 + 23 * 256 + 59
  EXPECT_EQ(sequence.seed(), 0x3B32173Bu);
  sequence.seed_from_clock({12, 0, 0, 0});
  EXPECT_EQ(sequence.seed(), 3072u);
  // The step turns 3072 into 3072 * 134775813 + 1, which is 1714437121 modulo 2^32. Its upper 16
  // bits are 26160, and the remainder of that by 1000 is the 160 expected here.
  EXPECT_EQ(sequence.below(1000), 160);
}

}  // namespace
