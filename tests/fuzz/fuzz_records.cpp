// Fuzzes the format's decoders one by one: the first byte chooses the setup header, a data-set
// record, a file list, or a compressed stream (method byte, u32 declared size, stream).
#include <cstdint>
#include <string>

#include "archive_writer.h"
#include "format/bytes.h"
#include "format/checksum.h"
#include "format/scramble.h"
#include "setup_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  mks::Bytes b(data + 1, data + size);
  std::string error;
  switch (data[0] % 4) {
    case 0: {
      mks::SetupHeader h;
      mkt::decode_header(b, h, error);
      break;
    }
    case 1: {
      mks::DataSetRecord d;
      mkt::decode_data_set(b, d, error);
      break;
    }
    case 2: {
      std::vector<mks::FileRecord> records;
      mkt::decode_file_list(b, records, error);
      break;
    }
    default: {
      if (b.size() < 5) return 0;
      // Declared sizes up to 16 MiB keep each run short; larger ones are refused the same way.
      uint32_t expected = fmt::get_u32(&b[1]) & 0xFFFFFF;
      mks::Bytes out;
      if (mks::decode_stream(b[0], b.data() + 5, b.size() - 5, expected, out, error) &&
          out.size() != expected)
        __builtin_trap();
      fmt::checksum(out.data(), out.size());
      fmt::scramble(b.data(), b.size(), b[0]);
    }
  }
  return 0;
}
