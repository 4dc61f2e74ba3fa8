// The tag converter of formatted text: one pass over the text, copying everything that is not a
// tag to the plain text and turning the tags into runs and links. Touches nothing but the
// caller's buffers.
#include "wizard/tag_converter.h"

namespace {

struct TagText {
  const char* opening;  // for link and fontsize only the part before the argument
  const char* closing;
  int has_argument;     // the opening tag goes on up to the next ">"
};

// In the order in which the tags are tried (the TagNumber order).
const TagText kTags[TAG_COUNT] = {
    {"<b>", "</b>", 0},         {"<i>", "</i>", 0},         {"<u>", "</u>", 0},
    {"<s>", "</s>", 0},         {"<link=", "</link>", 1},   {"<fontsize=", "</font>", 1},
    {"<black>", "</black>", 0}, {"<white>", "</white>", 0}, {"<red>", "</red>", 0},
    {"<green>", "</green>", 0}, {"<blue>", "</blue>", 0},
};

const long kColours[TAG_COUNT] = {-1, -1, -1, -1, -1, -1, 0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000};

// Sizes beyond this many points are not grown further (a run of digits cannot overflow).
const int kSizeLimit = 100000;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// Length of word when text begins with it (any letter case), else 0.
int starts_with(const char* text, const char* word) {
  int n = 0;
  for (; word[n]; ++n)
    if (lower(text[n]) != word[n]) return 0;  // also stops at the text's end
  return n;
}

// The characters of text up to the next ">" (or its end): their count; *after is past the ">".
int argument_length(const char* text, const char** after) {
  int n = 0;
  while (text[n] && text[n] != '>') ++n;
  *after = text[n] ? text + n + 1 : text + n;
  return n;
}

struct Parser {
  ConvertedText* out;
  int open_start[TAG_COUNT];  // -1 = not open
  int size;
  const char* target;
  int target_length;  // 0 = no target
  int cut;            // a buffer was too small
};

void put_char(Parser* p, char c) {
  ConvertedText* out = p->out;
  if (out->plain_length + 1 < out->plain_size) out->plain[out->plain_length++] = c;
  else p->cut = 1;
}

void add_run(Parser* p, int tag, int start) {
  ConvertedText* out = p->out;
  if (out->run_count >= out->run_capacity) {
    p->cut = 1;
    return;
  }
  TextRun* run = &out->runs[out->run_count++];
  run->tag = tag;
  run->start = start;
  run->end = (int)out->plain_length;
  run->size = p->size;
}

void add_link(Parser* p, int start) {
  ConvertedText* out = p->out;
  if (out->link_count >= out->link_capacity) {
    p->cut = 1;
    return;
  }
  TextLink* link = &out->links[out->link_count++];
  link->start = start;
  link->target = p->target;
  link->target_length = p->target_length;
}

// Handles the tag at text (which is at a "<"). Returns the text after the tag, or 0 when the
// "<" starts no tag and is an ordinary character.
const char* take_tag(Parser* p, const char* text) {
  for (int i = 0; i < TAG_COUNT; ++i) {
    int n = starts_with(text, kTags[i].opening);
    if (n) {
      if (p->open_start[i] < 0) p->open_start[i] = (int)p->out->plain_length;
      const char* rest = text + n;
      if (kTags[i].has_argument) {
        const char* after;
        int length = argument_length(rest, &after);
        if (i == TAG_LINK) {
          p->target = rest;
          p->target_length = length;
        } else {
          p->size = 0;
          for (int k = 0; k < length; ++k)
            if (rest[k] >= '0' && rest[k] <= '9' && p->size < kSizeLimit) p->size = p->size * 10 + (rest[k] - '0');
        }
        rest = after;
      }
      return rest;
    }
    n = starts_with(text, kTags[i].closing);
    if (n) {
      if (p->open_start[i] < 0) return 0;
      add_run(p, i, p->open_start[i]);
      if (i == TAG_LINK && p->target_length > 0) {
        add_link(p, p->open_start[i]);
        p->target_length = 0;
      }
      p->open_start[i] = -1;
      return text + n;
    }
  }
  return 0;
}

}  // namespace

int convert_tags(const char* text, ConvertedText* out) {
  Parser p;
  p.out = out;
  for (int i = 0; i < TAG_COUNT; ++i) p.open_start[i] = -1;
  p.size = 0;
  p.target = 0;
  p.target_length = 0;
  p.cut = 0;
  out->plain_length = 0;
  out->run_count = 0;
  out->link_count = 0;
  if (!text) text = "";

  while (*text) {
    if (*text == '<') {
      const char* rest = take_tag(&p, text);
      if (rest) {
        text = rest;
        continue;
      }
    }
    put_char(&p, *text++);
  }
  for (int i = 0; i < TAG_COUNT; ++i)
    if (p.open_start[i] >= 0) add_run(&p, i, p.open_start[i]);

  if (out->plain_size) out->plain[out->plain_length] = 0;
  else p.cut = 1;
  return p.cut;
}

int count_tag_starts(const char* text) {
  int n = 0;
  if (text)
    for (; *text; ++text)
      if (*text == '<') ++n;
  return n;
}

long tag_colour(int tag) { return (tag >= 0 && tag < TAG_COUNT) ? kColours[tag] : -1; }

int rich_text_position(const char* plain, int position) {
  int result = position;
  for (int i = 0; i + 1 < position && plain[i]; ++i)
    if (plain[i] == '\r' && plain[i + 1] == '\n') --result;
  return result;
}
