// Fuzzes the setup program's text parsers, built natively: the input is a text, read as a
// formatted text with tags and as a command line. The tag converter gets buffers as its
// header asks (plain text of the text's length + 1, one run and one link per "<"), and every
// result must lie inside them; option S's path stays inside its 260 bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/run_options.h"
#include "frame/command_line.h"
#include "wizard/tag_converter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // up to the first NUL, as the program's texts are
  int starts = count_tag_starts(text.c_str());
  std::vector<char> plain(text.size() + 1);
  std::vector<TextRun> runs(starts > 0 ? starts : 1);
  std::vector<TextLink> links(starts > 0 ? starts : 1);
  ConvertedText out{plain.data(), static_cast<uint32_t>(plain.size()), runs.data(), starts,
                    links.data(), starts, 0, 0, 0};
  if (convert_tags(text.c_str(), &out) != 0) __builtin_trap();  // the buffers were big enough
  if (out.plain_length >= plain.size() || plain[out.plain_length] != 0) __builtin_trap();
  for (int i = 0; i < out.run_count; i++) {
    const TextRun& r = runs[i];
    if (r.start < 0 || r.start > r.end || static_cast<uint32_t>(r.end) > out.plain_length) __builtin_trap();
    tag_colour(r.tag);
    rich_text_position(plain.data(), r.end);
  }
  for (int i = 0; i < out.link_count; i++) {
    const TextLink& l = links[i];
    if (l.target_length <= 0 || l.target < text.c_str() ||
        l.target + l.target_length > text.c_str() + text.size())
      __builtin_trap();
  }
  // Buffers that are too small: cut and terminated, never overrun.
  std::vector<char> small(text.size() / 2 + 1);
  std::vector<TextRun> few(1);
  std::vector<TextLink> one(1);
  ConvertedText cut{small.data(), static_cast<uint32_t>(small.size()), few.data(), 1,
                    one.data(), 1, 0, 0, 0};
  convert_tags(text.c_str(), &cut);
  if (cut.plain_length >= small.size() || small[cut.plain_length] != 0) __builtin_trap();

  CommandOptions options = {};
  uint32_t launch_at_exit = 1;
  std::vector<char> source_path(PATH_SIZE, 'x');
  parse_options(text.c_str(), &options, &launch_at_exit, source_path.data());
  if (options.after_restart_set > 99) __builtin_trap();  // at most two digits
  return 0;
}
