// Disk-space arithmetic of the directory page: file sizes rounded up to whole clusters without
// wrapping at 4 GiB.
#include <gtest/gtest.h>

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
  };
  for (const Case& c : cases) EXPECT_EQ(round_to_clusters(c.size, c.cluster), c.rounded) << c.size;
}
