// Delta encoding of binary patches: a hash index over the base, greedy longest matches, the
// operations and distance encodings of format/patch_format.h, the two sections, and a decoder
// built on the same operation decoding as the setup program.
#include "delta.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "format/bytes.h"
#include "format/patch_format.h"

namespace mks {

namespace {

// Turns a base file and a target file into a two-section patch and turns such a patch back into
// the target. The encoder indexes the base, then walks the target with a base cursor that stands
// just past the previous copy; a byte without a match waits as a pending literal that a later
// match may still take over. Operations and literal bytes collect in separate buffers, each
// written as its own section, instructions first. The decoder reads the sections in that order and
// moves its cursor by the same rule, because copy distances are relative to it. Cursor handling on
// both sides must therefore change together.
constexpr uint32_t kHashWindow = 6;
constexpr uint32_t kGoodEnough = 4096;      // a candidate this long ends the chain walk
// Positions beyond this count widen the step between indexed positions, so memory stays bounded:
// 2^24 + 1 positions give a step of 2.
constexpr uint32_t kMaxIndexed = 1u << 24;  // base positions indexed at most (sampled beyond)

// Bytes that put_distance would write for d, used to break ties between equally long matches. The
// ranges repeat those of put_distance and have to be kept equal to them; a difference would not
// corrupt a patch, only make the choice poorer.
uint32_t distance_cost(int64_t d) {
  if (d >= -32 && d <= 31) return 1;
  if (d >= -16416 && d <= 16415) return 2;
  int64_t v = d > 0 ? d - fmt::kDistanceOffset3 : d + fmt::kDistanceOffset3;
  if (v >= -0x200000 && v <= 0x1FFFFF && v != fmt::kDistanceEscape) return 3;
  return 7;
}

// Chained hash table. head gives the latest indexed base position for a hash, and prev, indexed by
// position / step, gives the next earlier one; -1 ends a chain. bits stays 0 when the base is too
// short to index.
struct Index {
  std::vector<int32_t> head, prev;
  uint32_t bits = 0, step = 1;
};

// Reads kHashWindow bytes at p, so the caller must know that many remain. The top bits of the
// product are kept since they depend on every input byte; bits must not be 0, as a 64-bit shift of
// a 64-bit value is undefined.
uint32_t hash_at(const uint8_t* p, uint32_t bits) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < kHashWindow; i++) v |= (uint64_t)p[i] << (8 * i);
  return (uint32_t)((v * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

Index build_index(const Bytes& base) {
  Index ix;
  if (base.size() < kHashWindow) return ix;
  size_t positions = base.size() - kHashWindow + 1;
  ix.step = (uint32_t)std::max<size_t>(1, (positions + kMaxIndexed - 1) / kMaxIndexed);
  // The loop below visits positions / step rounded up, which this never falls short of. With 10
  // positions and step 3 it visits 0, 3, 6 and 9, and entries is 4.
  size_t entries = positions / ix.step + 1;
  ix.bits = 10;
  while ((1ull << ix.bits) < entries && ix.bits < 26) ix.bits++;
  ix.head.assign(1u << ix.bits, -1);
  ix.prev.assign(entries, -1);
  for (size_t p = 0, e = 0; p < positions; p += ix.step, e++) {
    uint32_t h = hash_at(base.data() + p, ix.bits);
    // New positions go to the front of their chain, so a walk meets the highest base positions
    // first and chain_limit cuts off the lowest ones.
    ix.prev[e] = ix.head[h];
    ix.head[h] = (int32_t)p;
  }
  return ix;
}

// Counts equal bytes from b and t onwards, stopping at the end of either file. Neither position
// may lie past its file's end, or the subtraction wraps.
uint32_t match_length(const Bytes& base, size_t b, const Bytes& target, size_t t) {
  size_t n = std::min(base.size() - b, target.size() - t);
  size_t i = 0;
  while (i < n && base[b + i] == target[t + i]) i++;
  return (uint32_t)std::min<size_t>(i, 0x7FFFFFFF);
}

struct Match {
  uint32_t length = 0;  // 0 = none
  size_t base = 0;      // first base byte
  uint32_t back = 0;    // bytes of the pending literals the match takes over
};

// Better: longer, or as long with a cheaper distance.
bool better(const Match& a, const Match& b, int64_t cursor) {
  if (a.length != b.length) return a.length > b.length;
  // A full tie is not better, so the candidate examined first is kept.
  return distance_cost((int64_t)a.base - cursor) < distance_cost((int64_t)b.base - cursor);
}

// Tries one base position b for target position t: it extends forward first, then back over
// pending literals, and tests the joined length against minimum. With 5 equal bytes from b = 100
// and 2 equal bytes before it, the result is length 7, base 98, back 2.
Match consider(const Bytes& base, const Bytes& target, size_t t, size_t b, uint32_t pending,
               uint32_t minimum) {
  Match m;
  uint32_t len = match_length(base, b, target, t);
  // At least one byte must match forward. encode_delta relies on this, since it advances by length
  // - back, which would otherwise be 0 and loop forever.
  if (len == 0) return m;
  uint32_t back = 0;
  while (back < pending && back < b && base[b - back - 1] == target[t - back - 1]) back++;
  if (len + back < minimum) return m;
  m.length = len + back;
  m.base = b - back;
  m.back = back;
  return m;
}

// Tries the cursor's two places, then the hash chain, and returns the best match, or length 0 when
// none is long enough.
Match find_match(const Bytes& base, const Bytes& target, size_t t, const Index& ix,
                 int64_t cursor, uint32_t pending, const DeltaOptions& o) {
  Match best;
  // With nothing pending both places are the same, and the second try changes nothing because it
  // cannot beat the first.
  for (int64_t place : {cursor + (int64_t)pending, cursor}) {
    if (place < 0 || place >= (int64_t)base.size()) continue;
    // The floor of 2 holds whatever the options say, because put_operations throws on a copy of
    // one byte.
    Match m = consider(base, target, t, (size_t)place, pending, std::max(2u, o.near_min_match));
    if (m.length && better(m, best, cursor)) best = m;
  }
  // The last few target bytes cannot fill a hash window, so there only the cursor's places can
  // give a match.
  if (ix.bits == 0 || target.size() - t < kHashWindow) return best;
  int32_t p = ix.head[hash_at(target.data() + t, ix.bits)];
  for (uint32_t tries = 0; p >= 0 && tries < o.chain_limit; tries++) {
    // Tested before each comparison, so a long enough match at the cursor skips the chain
    // altogether.
    if (best.length >= kGoodEnough) break;
    Match m = consider(base, target, t, (size_t)p, pending, std::max(o.min_match, 2u));
    if (m.length && better(m, best, cursor)) best = m;
    // Indexed positions are multiples of step, so the division gives back the entry number used in
    // build_index.
    p = ix.prev[(size_t)p / ix.step];
  }
  return best;
}

// Parses one section at *pos; false with a reason for a damaged one.
bool read_section(const Bytes& patch, size_t* pos, Bytes* contents, std::string* error) {
  // Compares with what remains instead of adding n to *pos, which could overflow. *pos never
  // passes the end because it advances only after a check.
  auto need = [&](size_t n) { return n <= patch.size() - *pos; };
  if (!need(1)) return *error = "section flags missing", false;
  uint8_t flags = patch[(*pos)++];
  size_t width = (flags & fmt::PS_LONG_LENGTH) ? 4 : 2;
  if (!need(width)) return *error = "section length cut short", false;
  uint32_t length = width == 4 ? fmt::get_u32(&patch[*pos]) : fmt::get_u16(&patch[*pos]);
  *pos += width;
  contents->clear();
  // An empty section ends here: no packed length follows, just as build_patch_section writes none.
  if (length == 0) return true;
  if (!(flags & fmt::PS_COMPRESSED)) {
    if (!need(length)) return *error = "section contents cut short", false;
    contents->assign(patch.begin() + *pos, patch.begin() + *pos + length);
    *pos += length;
    return true;
  }
  size_t pwidth = (flags & fmt::PS_LONG_PACKED_LENGTH) ? 4 : 2;
  if (!need(pwidth)) return *error = "packed length cut short", false;
  uint32_t packed = pwidth == 4 ? fmt::get_u32(&patch[*pos]) : fmt::get_u16(&patch[*pos]);
  *pos += pwidth;
  // A packed length of 0 would leave no room for the method byte read next.
  if (packed == 0 || !need(packed)) return *error = "packed contents cut short", false;
  const uint8_t* p = &patch[*pos];
  std::string why;
  if (!decode_stream(p[0], p + 1, packed - 1, length, *contents, why))
    return *error = "invalid compressed section: " + why, false;
  *pos += packed;
  return true;
}

}  // namespace

// ---- Encoding pieces ----

void put_distance(Bytes& out, int64_t d) {
  // The top bits of the first byte tell the forms apart: 10 is the one-byte form, a leading 0 the
  // two-byte form, and 11 the three-byte form or the escape. The low six bits hold d in two's
  // complement, so 5 becomes 0x85 and -1 becomes 0xBF.
  if (d >= -32 && d <= 31) {
    out.push_back((uint8_t)(0x80 | (d & 0x3F)));
    return;
  }
  if (d >= -16416 && d <= 16415) {
    // Shifting towards zero leaves out distances the one-byte form already covers, which widens
    // the reach of the 15 bits. The high byte goes first so that its clear top bit marks the form.
    int32_t v = (int32_t)(d >= 0 ? d - fmt::kDistanceOffset2 : d + fmt::kDistanceOffset2);
    uint32_t u = (uint32_t)v & 0x7FFF;
    out.push_back((uint8_t)(u >> 8));
    out.push_back((uint8_t)u);
    return;
  }
  int64_t v = d > 0 ? d - fmt::kDistanceOffset3 : d + fmt::kDistanceOffset3;
  // The escape value fits the 22 bits but is reserved to announce the long form, so a distance
  // that lands on it has to take that form too.
  if (v >= -0x200000 && v <= 0x1FFFFF && v != fmt::kDistanceEscape) {
    uint32_t u = (uint32_t)v & 0x3FFFFF;
    out.push_back((uint8_t)(0xC0 | (u >> 16)));
    out.push_back((uint8_t)(u >> 8));
    out.push_back((uint8_t)u);
    return;
  }
  if (v < INT32_MIN || v > INT32_MAX) throw std::out_of_range("patch distance too large");
  uint32_t u = (uint32_t)(int32_t)v;
  // The escape takes three bytes and the shifted distance four more, high byte first: the 7 that
  // distance_cost counts.
  uint32_t escape = fmt::kDistanceEscape;
  out.push_back((uint8_t)(0xC0 | (escape >> 16)));
  out.push_back(0);
  out.push_back(0);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((uint8_t)(u >> shift));
}

void put_operations(Bytes& out, uint32_t literals, uint32_t n, int64_t d) {
  if (n == 1) throw std::invalid_argument("a copy of one byte cannot be encoded");
  // A short copy can share its operation byte with a few literals. The loop below writes plain
  // inserts until the remaining literals fit that form, or until none remain.
  bool combine_fits = n >= fmt::kInsertCopyMinCopy && n <= fmt::kInsertCopyMaxCopy;
  while (literals > 0) {
    if (combine_fits && literals <= fmt::kInsertCopyMaxLiterals) {
      out.push_back((uint8_t)(0x80 | (literals << 5) | (n - fmt::kInsertCopyMinCopy)));
      put_distance(out, d);
      return;
    }
    uint32_t k = std::min(literals, fmt::kMaxInsert);
    out.push_back((uint8_t)(fmt::OP_INSERT_FIRST | (k - 1)));
    literals -= k;
  }
  bool first = true;
  while (n > 0) {
    uint32_t take = std::min(n, fmt::kMaxCopy);
    // A remainder of one byte could not be encoded, so this piece gives one up. With pieces of at
    // most 65,664 bytes, a copy of 65,665 becomes 65,663 and 2.
    if (n - take == 1) take -= 1;
    if (take <= fmt::kShortCopyMax) {
      out.push_back((uint8_t)(take - 1));
    } else {
      out.push_back(fmt::OP_LONG_COPY);
      put_u16(out, (uint16_t)(take - fmt::kLongCopyBase));
    }
    // Later pieces continue where the previous one ended, which is where the decoder's cursor then
    // stands, so their distance is 0.
    put_distance(out, first ? d : 0);
    first = false;
    n -= take;
  }
}

// The two length fields choose their widths separately: 100,000 bytes packed into 30,000 get a
// four-byte length and a two-byte packed length.
Bytes build_patch_section(const Bytes& contents, Compression c, bool long_fields) {
  Bytes out;
  uint8_t flags = 0;
  bool long_length = long_fields || contents.size() > 0xFFFF;
  if (long_length) flags |= fmt::PS_LONG_LENGTH;
  Bytes packed;
  if (!contents.empty() && c.method != Method::Stored) {
    packed = stored_contents(contents, c);
    flags |= fmt::PS_COMPRESSED;
    if (long_fields || packed.size() > 0xFFFF) flags |= fmt::PS_LONG_PACKED_LENGTH;
  }
  put_u8(out, flags);
  if (long_length)
    put_u32(out, (uint32_t)contents.size());
  else
    put_u16(out, (uint16_t)contents.size());
  if (contents.empty()) return out;
  if (flags & fmt::PS_COMPRESSED) {
    if (flags & fmt::PS_LONG_PACKED_LENGTH)
      put_u32(out, (uint32_t)packed.size());
    else
      put_u16(out, (uint16_t)packed.size());
    put_bytes(out, packed.data(), packed.size());
  } else {
    put_bytes(out, contents.data(), contents.size());
  }
  return out;
}

namespace {

Bytes smallest_section(const Bytes& contents, const DeltaOptions& o) {
  if (!o.auto_compression) return build_patch_section(contents, o.compression, o.long_fields);
  Bytes best = build_patch_section(contents, {Method::Stored, 0}, o.long_fields);
  if (contents.size() < 16) return best;
  for (Compression c : {Compression{Method::Deflate, 9}, Compression{Method::Bzip2, 9}}) {
    Bytes s = build_patch_section(contents, c, o.long_fields);
    // Whole sections are compared, so the extra packed length field counts against compression,
    // and a tie keeps the earlier, simpler form.
    if (s.size() < best.size()) best.swap(s);
  }
  return best;
}

}  // namespace

// ---- Encoder ----

Bytes encode_delta(const Bytes& base, const Bytes& target, const DeltaOptions& o, DeltaStats* stats) {
  // The index holds base positions as int32_t, and records hold file sizes in 32 bits.
  if (base.size() > 0x7FFFFFFF || target.size() > 0xFFFFFFFFull)
    throw std::length_error("patch files are limited to 2 GiB of base");
  Index ix = build_index(base);
  Bytes ins, lits;
  DeltaStats st;
  int64_t cursor = 0;
  uint32_t pending = 0;
  size_t t = 0;
  while (t < target.size()) {
    Match m = find_match(base, target, t, ix, cursor, pending, o);
    // The byte is only counted here. It is copied to lits once a match or the end of the target
    // settles that it stays a literal.
    if (m.length == 0) {
      pending++;
      t++;
      continue;
    }
    // With 5 bytes pending and a match of length 10 that takes back 2, 3 literals are written and
    // t moves on by 8, since those 2 bytes were already passed.
    uint32_t literals = pending - m.back;
    size_t lit_start = t - pending;
    put_bytes(lits, target.data() + lit_start, literals);
    int64_t d = (int64_t)m.base - cursor;
    put_operations(ins, literals, m.length, d);
    st.copies++;
    st.copied += m.length;
    st.inserted += literals;
    cursor = (int64_t)m.base + m.length;
    t += m.length - m.back;
    pending = 0;
  }
  // Literals after the last copy have no match to flush them, so they get inserts of their own
  // with no copy.
  if (pending) {
    put_bytes(lits, target.data() + target.size() - pending, pending);
    put_operations(ins, pending, 0, 0);
    st.inserted += pending;
  }
  Bytes patch = smallest_section(ins, o);
  Bytes lit_section = smallest_section(lits, o);
  patch.insert(patch.end(), lit_section.begin(), lit_section.end());
  st.instruction_bytes = (uint32_t)ins.size();
  st.patch_bytes = (uint32_t)patch.size();
  if (stats) *stats = st;
  return patch;
}

// ---- Decoder ----

bool decode_delta(const Bytes& base, const Bytes& patch, Bytes* out, std::string* error,
                  uint64_t max_size) {
  std::string reason;
  // Lets callers pass null for error while the code below writes reasons unconditionally.
  if (!error) error = &reason;
  size_t pos = 0;
  Bytes ins, lits;
  if (!read_section(patch, &pos, &ins, error) || !read_section(patch, &pos, &lits, error))
    return false;
  // Cleared only once both sections are read. A failure from here on leaves the part rebuilt so
  // far in out.
  out->clear();
  size_t ip = 0, lp = 0;
  int64_t cursor = 0;
  while (ip < ins.size()) {
    fmt::PatchOp op;
    uint32_t used = fmt::decode_operation(ins.data() + ip, (uint32_t)(ins.size() - ip), &op);
    if (used == 0) return *error = "operation cut short", false;
    ip += used;
    // The sum is taken in 64 bits so that it cannot wrap. The subtraction cannot either, as this
    // check keeps the output within max_size on every pass.
    if (static_cast<uint64_t>(op.literals) + op.copy > max_size - out->size())
      return *error = "the patch gives more than " + std::to_string(max_size) + " bytes", false;
    if (op.literals) {
      if (op.literals > lits.size() - lp) return *error = "literals run out", false;
      out->insert(out->end(), lits.begin() + lp, lits.begin() + lp + op.literals);
      lp += op.literals;
    }
    if (op.copy) {
      // Yields the absolute base position, or a negative value for a copy that does not lie within
      // the base.
      int64_t from = fmt::copy_source(cursor, op.distance, op.copy, (uint32_t)base.size());
      if (from < 0) return *error = "copy outside the base", false;
      out->insert(out->end(), base.begin() + from, base.begin() + from + op.copy);
      cursor = from + op.copy;
    }
  }
  return true;
}

// ---- Patch records ----

FileRecord patch_record(FileRecord record, const Bytes& target, uint16_t base_data_set,
                        int32_t base_index, const Bytes& contents) {
  // stored_size describes the patch, whereas file_size and checksum describe the rebuilt target.
  record.kind |= fmt::FK_PATCH;
  record.base_data_set = base_data_set;
  record.base_index = base_index;
  record.stored_size = (uint32_t)contents.size();
  record.file_size = (uint32_t)target.size();
  record.checksum = checksum(target);
  return record;
}

FileRecord add_patch_record(ArchiveWriter& w, const FileRecord& record, const Bytes& base,
                            const Bytes& target, uint16_t base_data_set, int32_t base_index,
                            const DeltaOptions& o) {
  Bytes contents = encode_delta(base, target, o);
  FileRecord r = patch_record(record, target, base_data_set, base_index, contents);
  // The position exists only once the contents are in the writer, so it is filled in last.
  r.data_position = (int32_t)w.add_file_data(contents);
  return r;
}

}  // namespace mks
