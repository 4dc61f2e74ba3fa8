// Setting formatted text on a control: the converted plain text as window text, and on rich
// texts the default colour, the tagged runs as character formats, the links and the enabling
// that makes a read-only text without links behave as a label.
#include "wizard/formatted_text.h"

#include <richedit.h>
#include <string.h>

#include "base/file_io.h"
#include "archive/setup_header.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "wizard/layouts.h"
#include "wizard/wizard_state.h"

static_assert(sizeof(CHARFORMATA) == 60, "runs are applied with the 60-byte character format");

namespace {

const COLORREF kNoColour = fmt::kNoColor;

// The class of a control that takes formatting: 2 for "RichEdit20A", 1 for "RICHEDIT", else 0.
int rich_text_version(HWND control) {
  char name[16];
  if (!GetClassNameA(control, name, sizeof name)) return 0;
  if (lstrcmpiA(name, "RichEdit20A") == 0) return 2;
  if (lstrcmpiA(name, "RICHEDIT") == 0) return 1;
  return 0;
}

// The colour a control's whole text takes before its runs: the band text colour in the header
// band, the page text colour on the current page, when the current page type has a layout.
COLORREF default_colour(HWND control) {
  // Only a layout that fits its header: page_layout() alone does not check its size.
  if (!has_own_layout(g_wizard.page_type)) return kNoColour;
  const uint8_t* layout = layout_for(g_wizard.page_type);
  HWND parent = GetParent(control);
  if (!parent) return kNoColour;
  if (parent == g_wizard.header_band) return fmt::get_u32(layout + fmt::PL_BAND_TEXT_COLOR);
  if (parent == g_wizard.page) return fmt::get_u32(layout + fmt::PL_TEXT_COLOR);
  return kNoColour;
}

// A rich text that was never given a font draws in the System font, whose default format is
// bold, so bold ranges would not stand out: such a control first takes its dialog's font (else
// the GUI font). A font given by the wizard is left alone.
void leave_bold_default_font(HWND control) {
  CHARFORMATA format;
  memset(&format, 0, sizeof format);
  format.cbSize = sizeof format;
  SendMessageA(control, EM_GETCHARFORMAT, SCF_DEFAULT, (LPARAM)&format);
  if (!(format.dwMask & CFM_BOLD) || !(format.dwEffects & CFE_BOLD)) return;
  if (lstrcmpiA(format.szFaceName, "System") != 0) return;
  HWND parent = GetParent(control);
  HFONT font = parent ? (HFONT)SendMessageA(parent, WM_GETFONT, 0, 0) : 0;
  if (!font) font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
  SendMessageA(control, WM_SETFONT, (WPARAM)font, FALSE);
}

void select_range(HWND control, LONG start, LONG end) {
  CHARRANGE range;
  range.cpMin = start;
  range.cpMax = end;
  SendMessageA(control, EM_EXSETSEL, 0, (LPARAM)&range);
}

// The character format of one run: colour tags set the colour with no effect bits, so that the
// automatic colour is off; the size tag sets the height; the others switch their effect on.
void run_format(const TextRun& run, CHARFORMATA* format) {
  static const DWORD kEffects[] = {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT, CFM_LINK};
  memset(format, 0, sizeof *format);
  format->cbSize = sizeof *format;
  long colour = tag_colour(run.tag);
  if (colour >= 0) {
    format->dwMask = CFM_COLOR;
    format->crTextColor = (COLORREF)colour;
  } else if (run.tag == TAG_FONTSIZE) {
    format->dwMask = CFM_SIZE;
    format->yHeight = run.size * 20;
  } else {
    format->dwMask = kEffects[run.tag];
    format->dwEffects = kEffects[run.tag];
  }
}

// Applies the default colour and the runs, without selection notifications meanwhile, and
// leaves no selection behind.
void apply_formats(HWND control, int version, const ConvertedText& text, COLORREF colour) {
  LRESULT mask = SendMessageA(control, EM_GETEVENTMASK, 0, 0);
  if (mask & ENM_SELCHANGE) SendMessageA(control, EM_SETEVENTMASK, 0, mask & ~ENM_SELCHANGE);

  CHARFORMATA format;
  if (colour != kNoColour) {
    select_range(control, 0, 0x7FFFFFFF);
    memset(&format, 0, sizeof format);
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR;
    format.crTextColor = colour;
    SendMessageA(control, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
  }
  for (int i = 0; i < text.run_count; ++i) {
    const TextRun& run = text.runs[i];
    LONG start = run.start, end = run.end;
    if (version == 2) {
      start = rich_text_position(text.plain, start);
      end = rich_text_position(text.plain, end);
    }
    select_range(control, start, end);
    run_format(run, &format);
    SendMessageA(control, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
  }

  // The selection goes before the mask returns, so that removing it raises no notice either.
  SendMessageA(control, EM_SETSEL, (WPARAM)-1, 0);
  if (mask & ENM_SELCHANGE) SendMessageA(control, EM_SETEVENTMASK, 0, mask);
}

// A text on one line that is wider than its control ends in "..." where it is cut, rather than
// in the middle of a letter; runs are cut with it. Texts with line breaks, links or sizes of
// their own, and controls high enough for two lines, stay as they are. plain has room for three
// more characters.
void end_in_ellipsis(HWND control, ConvertedText* text) {
  if (text->link_count || strchr(text->plain, '\n')) return;
  int bold = 0;
  for (int i = 0; i < text->run_count; ++i) {
    if (text->runs[i].tag == TAG_FONTSIZE) return;
    if (text->runs[i].tag == TAG_BOLD) bold = 1;
  }
  RECT client;
  GetClientRect(control, &client);
  HDC dc = GetDC(control);
  if (!dc) return;
  HFONT font = (HFONT)SendMessageA(control, WM_GETFONT, 0, 0);
  if (!font) font = g_wizard.font;
  if (bold && g_wizard.bold_font) font = g_wizard.bold_font;
  HGDIOBJ previous = font ? SelectObject(dc, font) : 0;
  TEXTMETRICA metrics;
  SIZE whole, dots;
  const int kInnerMargins = 4;  // the rich text's own margins, left and right
  int avail = client.right - kInnerMargins, length = (int)text->plain_length;
  if (GetTextMetricsA(dc, &metrics) && client.bottom < 2 * metrics.tmHeight &&
      GetTextExtentPoint32A(dc, text->plain, length, &whole) && whole.cx > avail &&
      GetTextExtentPoint32A(dc, "...", 3, &dots)) {
    int fit = 0;
    if (!GetTextExtentExPointA(dc, text->plain, length, avail - dots.cx, &fit, 0, &whole) || fit < 0) fit = 0;
    if (fit > length) fit = length;
    memcpy(text->plain + fit, "...", 4);
    text->plain_length = (uint32_t)fit + 3;
    for (int i = 0; i < text->run_count; ++i) {
      if (text->runs[i].start > fit) text->runs[i].start = fit;
      if (text->runs[i].end > fit) text->runs[i].end = fit;
    }
  }
  if (previous) SelectObject(dc, previous);
  ReleaseDC(control, dc);
}

}  // namespace

void set_formatted_text(HWND control, const char* text) {
  if (!control) return;
  if (!text) text = "";

  // One allocation for the converter's buffers: runs, links, then the plain text.
  size_t length = strlen(text);
  int tags = count_tag_starts(text);
  size_t runs_size = (size_t)tags * sizeof(TextRun), links_size = (size_t)tags * sizeof(TextLink);
  uint8_t* block;
  if (!allocate(runs_size + links_size + length + 4, &block)) {
    SetWindowTextA(control, text);  // without memory the text is at least shown, tags and all
    return;
  }
  ConvertedText converted;
  converted.runs = (TextRun*)block;
  converted.run_capacity = tags;
  converted.links = (TextLink*)(block + runs_size);
  converted.link_capacity = tags;
  converted.plain = (char*)(block + runs_size + links_size);
  converted.plain_size = (uint32_t)(length + 1);
  convert_tags(text, &converted);

  int version = rich_text_version(control);
  if (version) {
    leave_bold_default_font(control);
    end_in_ellipsis(control, &converted);
  }
  SetWindowTextA(control, converted.plain);
  if (version) {
    COLORREF colour = default_colour(control);
    if (converted.run_count || colour != kNoColour) apply_formats(control, version, converted, colour);

    if (converted.link_count) {
      if (version == 2)
        for (int i = 0; i < converted.link_count; ++i)
          converted.links[i].start = rich_text_position(converted.plain, converted.links[i].start);
      register_link_list(control, converted.links, converted.link_count);
      EnableWindow(control, TRUE);
    } else {
      LONG style = GetWindowLongA(control, GWL_STYLE);
      const LONG kScrolling = WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
      if ((style & ES_READONLY) && !(style & kScrolling)) EnableWindow(control, FALSE);
    }
  }
  release(&block);
}
