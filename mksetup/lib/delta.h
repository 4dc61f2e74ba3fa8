// mksetup/lib/ owns the archive-writing library.
// Binary patches (delta encoding): the instruction and literal sections that rebuild a target
// file from a base file, as the setup program's patch code reads them (format/patch_format.h).
//
// The encoder indexes every position of the base by a hash of its next kHashWindow bytes and
// walks the target greedily: at each position it takes the longest base match among the
// hash candidates and the two places the base cursor suggests (right after the previous copy,
// and as far after it as literals were inserted since, i.e. a replacement), extends it back
// over pending literals, and emits copy and insert operations with the shortest distance
// encodings. Each section is compressed when that makes it smaller.
#pragma once
#include <cstdint>
#include <string>

#include "archive_writer.h"

namespace mks {

struct DeltaOptions {
  uint32_t min_match = 6;        // shortest match taken from the hash index
  uint32_t near_min_match = 4;   // shortest match at the cursor's own places
  uint32_t chain_limit = 48;     // hash candidates compared per target position
  // Compression of the sections: Stored = never; otherwise the method tried, kept only when
  // smaller. Auto picks the smaller of deflate and bzip2.
  bool auto_compression = true;
  Compression compression{Method::Bzip2, 9};
  bool long_fields = false;      // u32 length fields even where u16 would do (tests)
};

struct DeltaStats {
  uint32_t copies = 0, copied = 0;     // copy operations and the base bytes they take
  uint32_t inserted = 0;               // literal bytes
  uint32_t instruction_bytes = 0;      // plain instruction section size
  uint32_t patch_bytes = 0;            // both sections as stored
};

// ---- Encoding pieces (pure; exposed for table tests) ----
// Appends the shortest encoding of distance d. Throws std::out_of_range when d cannot be
// encoded (beyond the 32-bit escape).
void put_distance(Bytes& out, int64_t d);
// Appends operations for `literals` pending literal bytes followed by a copy of n base bytes
// at distance d (n = 0: literals only). n of 1 cannot be encoded: throws std::invalid_argument.
void put_operations(Bytes& out, uint32_t literals, uint32_t n, int64_t d);
// A section: flags, length, [packed length], contents. Compressed with c when c is not Stored
// (packed = method byte + stream). long_fields forces u32 length fields.
Bytes build_patch_section(const Bytes& contents, Compression c, bool long_fields = false);

// ---- Encoder ----
// The stored contents of a patch record that turns base into target.
Bytes encode_delta(const Bytes& base, const Bytes& target, const DeltaOptions& o = {},
                   DeltaStats* stats = nullptr);

// ---- Decoder (the same operation decoding as the setup program) ----
// Rebuilds the target from base and stored patch contents. Returns false with a reason in
// *error for a damaged patch (a truncated section or operation, literals or copies outside
// their section or the base, an undecodable stream).
// The output may hold at most max_size bytes: a patch that would give more fails as soon as it
// passes them (its instructions may copy 65,664 bytes each, far more than the patch's size).
bool decode_delta(const Bytes& base, const Bytes& patch, Bytes* out, std::string* error,
                  uint64_t max_size = UINT64_MAX);

// ---- Patch records ----
// Completes a patch file record from `record` (flags, folder, strings): kind bit 0, base data
// set and base index naming the base record, stored size of `contents`, file size and checksum
// of target. The data position is left as given (set it, or use add_patch_record).
FileRecord patch_record(FileRecord record, const Bytes& target, uint16_t base_data_set,
                        int32_t base_index, const Bytes& contents);
// Encodes the patch, puts its contents into w's file data area and returns the record with its
// data position set.
FileRecord add_patch_record(ArchiveWriter& w, const FileRecord& record, const Bytes& base,
                            const Bytes& target, uint16_t base_data_set, int32_t base_index,
                            const DeltaOptions& o = {});

}  // namespace mks
