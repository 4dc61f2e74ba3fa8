// The digest block of the data volumes (0x1449): the setup program checks each volume file
// against it when it opens the volume, so that a signed setup vouches for its volumes too.
#pragma once
#include <array>
#include <vector>

#include "archive_writer.h"

namespace mks {

// The block's payload for volumes 1, 2, ... in order: u32 count, then {i32 volume number,
// SHA-256 of the whole volume file (its size word and its data)} per volume.
Bytes build_volume_digests(const std::vector<std::array<uint8_t, 32>>& digests);
// The same for volume files held in memory (ArchiveWriter::volumes()).
Bytes build_volume_digests(const std::vector<Bytes>& volumes);

}  // namespace mks
