// Texts of wizard controls go through formatted text; dialog messages end at the rich-text
// notification handler.
#include "wizard/page_text.h"

#include "wizard/formatted_text.h"
#include "wizard/links.h"

void set_text(HWND control, const char* text) { set_formatted_text(control, text); }

void set_item_text(HWND dialog, int id, const char* text) {
  if (dialog) set_formatted_text(GetDlgItem(dialog, id), text);
}

INT_PTR offer_rich_text_notification(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  return rich_text_notification(dialog, message, wparam, lparam);
}
