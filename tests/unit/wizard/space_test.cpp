// Disk-space arithmetic of the directory page: file sizes rounded up to whole clusters without
// wrapping at 4 GiB, and the division of 64-bit values by 32-bit ones that it rests on.
#include <gtest/gtest.h>

#include "base/wide_division.h"
#include "engine/folder_checks.h"

TEST(RoundToClusters, RoundsUpToWholeClustersBeyond32Bits) {
  struct Case {
    uint64_t size;
    uint32_t cluster;
    uint64_t rounded;
  } cases[] = {
      {0, 4096, 0},
      {1, 4096, 4096},
      {4096, 4096, 4096},
      {4097, 4096, 8192},
      {0xFFFFF000u, 4096, 0xFFFFF000u},
      {0xFFFFFFF0u, 4096, 0x100000000ull},  // a file just below 4 GiB needs a cluster more
      {12345, 0, 12345},                    // unknown cluster size: the size as it is
      {0x100000001ull, 3000, 4294968000ull}, // a cluster size that is no power of two
  };
  for (const Case& c : cases) EXPECT_EQ(round_to_clusters(c.size, c.cluster), c.rounded) << c.size;
}

TEST(WideDivision, QuotientAndRemainderForEveryHighHalf) {
  struct Case {
    uint64_t n;
    uint32_t d;
    uint64_t quotient;
    uint32_t rest;
  } cases[] = {
      {0, 1, 0, 0},
      {4097, 4096, 1, 1},
      {0x123456789ABCDEF0ull, 0xFFFFFFFBu, 0x12345678u, 4123168584u},  // high half below d
      {0xFFFFFFFFFFFFFFFFull, 7, 0x2492492492492492ull, 1},          // high half above d
      {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu, 0x100000001ull, 0},
  };
  for (const Case& c : cases) {
    uint32_t rest = 99;
    EXPECT_EQ(divide_u64(c.n, c.d, &rest), c.quotient) << c.n;
    EXPECT_EQ(rest, c.rest) << c.n;
    EXPECT_EQ(divide_u64(c.n, c.d, 0), c.quotient) << c.n;
  }
}
