// The volume digest block: the layout of the download digests, numbered by volume.
#include "volume_digests.h"

#include "format/archive_format.h"
#include "sha256.h"

namespace mks {

Bytes build_volume_digests(const std::vector<std::array<uint8_t, 32>>& digests) {
  Bytes out;
  put_u32(out, static_cast<uint32_t>(digests.size()));
  for (size_t i = 0; i < digests.size(); i++) {
    put_u32(out, static_cast<uint32_t>(i + 1));
    out.insert(out.end(), digests[i].begin(), digests[i].end());
  }
  return out;
}

Bytes build_volume_digests(const std::vector<Bytes>& volumes) {
  std::vector<std::array<uint8_t, 32>> digests;
  for (const Bytes& v : volumes) {
    Sha256 h;
    h.update(v.data(), v.size());
    digests.push_back(h.finish());
  }
  return build_volume_digests(digests);
}

}  // namespace mks
