// A small reader of written archives for the writer's tests, kept apart from the writer's own
// code: it finds the marker in the find window, walks the block heads, decodes compressed
// payloads and stored file contents, and reads integers and texts out of records with bounds
// checks. Failures are reported as test failures (std::runtime_error with a reason).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace walk {

using Bytes = std::vector<uint8_t>;

uint16_t u16(const Bytes& b, size_t at);  // throw when out of bounds
uint32_t u32(const Bytes& b, size_t at);
uint64_t u64(const Bytes& b, size_t at);
// The NUL-terminated text at `at` (the NUL must lie inside b).
std::string text(const Bytes& b, size_t at);

// Position of the marker: searched from offset 1020 in the bytes from offset 1012, at most
// 198,988 of them (fewer when the file is shorter). -1 when not found.
long find_marker(const Bytes& file);

struct Block {
  uint16_t id = 0, flags = 0;
  uint32_t stored_size = 0;
  size_t head_offset = 0;  // in the walked bytes
  Bytes stored;            // the stored_size bytes after the head
  Bytes payload;           // stored, or decoded when flags bit 0 is set
  uint8_t method = 0;      // method byte of a compressed payload
};

struct Walk {
  std::vector<Block> blocks;  // every head except the end head, zero-length ones included
  bool has_end = false;
  uint32_t volume_size = 0;   // the u32 after the end head
  Bytes data;                 // the bytes after the size word, to the end
};

// Walks an archive that starts with the marker (as archive() returns it).
Walk walk_archive(const Bytes& archive);
// Finds the marker in a setup file and walks from there.
Walk walk_setup(const Bytes& file);

// Stream decoders: the whole input must be one complete stream.
Bytes inflate_all(const Bytes& stream);
Bytes bunzip2_all(const Bytes& stream);
// Stored file contents: method byte 1 or 2, then the stream.
Bytes decode_contents(const Bytes& stored);

}  // namespace walk
