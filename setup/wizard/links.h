// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// The link registry of formatted texts (the link lists of the controls that show links) and the
// rich-text notification handler that every wizard dialog procedure calls last.
#pragma once
#include <windows.h>
#include "wizard/tag_converter.h"

/* Most controls whose link lists are registered at one time. */
const int kMaxLinkControls = 50;

/* One registered link: the start of its range in the control and its target text. */
struct LinkEntry {
  LONG start;
  const char* target;  // inside the list's allocation
};
/* The link list of one control: one allocation holding the entries and then their targets. */
struct LinkList {
  HWND control;
  LinkEntry* entries;
  int count;
};
/* The registry: the lists of up to kMaxLinkControls controls, lists[0..count). */
struct LinkRegistry {
  LinkList lists[kMaxLinkControls];
  int count;
};
extern LinkRegistry g_link_registry;

/* Registers the count links of converted (their targets point into the converted source text
   and are copied) as the link list of control, replacing and freeing an earlier list of that
   control. Returns 0, 1 when control is null or count is 0, 2 when the registry already holds
   kMaxLinkControls other controls, 5 when memory runs out (nothing is registered then). */
int register_link_list(HWND control, const TextLink* links, int count);
/* The target of control's link whose range starts at start, or 0 when there is none. */
const char* find_link_target(HWND control, LONG start);
/* Frees every registered link list (at each page set-up and at program end). */
void clear_link_lists();

/* The document type under which a link target is opened: its last four characters when they
   begin with "." (".txt" for "readme.txt"), else ".htm". Pure. */
const char* link_document_type(const char* target);

/* The rich-text notification handler: on WM_NOTIFY from a "RichEdit..." control, EN_SELCHANGE
   cancels and hides the selection, EN_LINK with WM_LBUTTONUP opens the clicked link (its
   registered target expanded, else the range's own text) through open_document. Every other
   message is left alone. Returns 0 always. */
INT_PTR rich_text_notification(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
