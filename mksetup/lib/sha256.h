// SHA-256 (FIPS 180-4) fed piece by piece, so that files of any size are hashed while they are
// read or written: the digests of downloads and of data volumes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace mks {

class Sha256 {
 public:
  void update(const uint8_t* data, size_t n);
  // The digest of everything given so far; the object is spent afterwards.
  std::array<uint8_t, 32> finish();

 private:
  uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint8_t block_[64] = {};
  size_t used_ = 0;      // bytes waiting in block_
  uint64_t total_ = 0;   // bytes given
};

}  // namespace mks
