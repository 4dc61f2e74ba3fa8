// Prints the size of the patch that the delta encoder makes from a base file to a target file,
// after checking that it decodes back to the target. Used by bench/delta.sh.
#include <cstdio>
#include <string>

#include "archive_writer.h"
#include "delta.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s base target\n", argv[0]);
    return 2;
  }
  mks::Bytes base = mks::read_file(argv[1]), target = mks::read_file(argv[2]);
  mks::Bytes patch = mks::encode_delta(base, target);
  mks::Bytes back;
  std::string error;
  if (!mks::decode_delta(base, patch, &back, &error) || back != target) {
    std::fprintf(stderr, "round trip failed: %s\n", error.c_str());
    return 1;
  }
  std::printf("%zu\n", patch.size());
  return 0;
}
