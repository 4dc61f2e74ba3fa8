// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// The tag converter of formatted text: a text with tags in, the plain text, the formatted runs
// and the links out. Pure; it writes only into the buffers the caller gives it.
#pragma once
#include <stdint.h>

/* Tag numbers, in the order in which the tags are tried. */
enum TagNumber {
  TAG_BOLD = 0,       // <b> </b>
  TAG_ITALIC = 1,     // <i> </i>
  TAG_UNDERLINE = 2,  // <u> </u>
  TAG_STRIKE = 3,     // <s> </s>
  TAG_LINK = 4,       // <link=target> </link>
  TAG_FONTSIZE = 5,   // <fontsize=points> </font>
  TAG_BLACK = 6,      // <black> </black> ... the five colour tags
  TAG_WHITE = 7,
  TAG_RED = 8,
  TAG_GREEN = 9,
  TAG_BLUE = 10,
  TAG_COUNT = 11
};

/* One formatted range of the plain text: [start, end) with the font size (points, 0 = none
   given) in effect when the range was closed. */
struct TextRun {
  int tag;
  int start;
  int end;
  int size;
};

/* One link: the start of its range in the plain text and its target, which points into the
   converted text (not terminated; target_length characters, never 0). */
struct TextLink {
  int start;
  const char* target;
  int target_length;
};

/* The caller's buffers and the converter's results. plain needs room for the text's length + 1
   (the plain text is never longer); runs and links need one entry per "<" of the text to be
   sure that nothing is dropped. */
struct ConvertedText {
  char* plain;
  uint32_t plain_size;
  TextRun* runs;
  int run_capacity;
  TextLink* links;
  int link_capacity;
  uint32_t plain_length;  // results
  int run_count;
  int link_count;
};

/* Converts text into out's buffers: tags (any letter case) are removed and become runs, in the
   order in which they close, then the unclosed ones in tag order up to the end of the text;
   link tags with a target also become links. Anything that is not a tag, and a closing tag of a
   tag that is not open, stays in the plain text. Returns 0, or 1 when a buffer was too small
   (the plain text is then cut and terminated, and runs or links beyond the capacity dropped). */
int convert_tags(const char* text, ConvertedText* out);

/* Number of "<" characters in text: enough entries for runs and links. */
int count_tag_starts(const char* text);

/* The colour (COLORREF value) of a colour tag, or -1 for the other tags. */
long tag_colour(int tag);

/* The position in a version 2 rich text of the character at position of plain: such a control
   keeps each "\r\n" of its text as a single paragraph mark, so every pair before position
   counts once. */
int rich_text_position(const char* plain, int position);
