// The link registry of formatted texts and the rich-text notification handler: owns the link
// lists (one allocation per control: the entries, then their targets) and opens clicked links.
#include "wizard/links.h"

#include <richedit.h>
#include <string.h>

#include "base/file_io.h"
#include "paths/paths.h"
#include "sysconfig/open_document.h"

// Remembers the link targets of each control by the position where the link starts, and opens the
// one clicked. register_link_list fills the registry first; a later click reaches
// rich_text_notification, whose range open_link looks up by control and start. Both paths share
// this registry, where a control has at most one slot. A pointer from find_link_target lasts only
// until that list is replaced or cleared.
LinkRegistry g_link_registry;

namespace {

// Link targets and URL texts are opened from a buffer of this size.
const int kTargetSize = 500;

LinkList* list_of(HWND control) {
  for (int i = 0; i < g_link_registry.count; ++i)
    if (g_link_registry.lists[i].control == control) return &g_link_registry.lists[i];
  return 0;
}

int is_rich_text(HWND window) {
  char name[16];
  if (!GetClassNameA(window, name, sizeof name)) return 0;
  // Comparing only the first eight letters, in either case, accepts both "RichEdit20A" and
  // "RICHEDIT50W".
  return _strnicmp(name, "RichEdit", 8) == 0;
}

// A click on a link: its registered target expanded, else the text of the clicked range.
void open_link(HWND control, const CHARRANGE& range) {
  char target[kTargetSize];
  target[0] = 0;
  const char* registered = find_link_target(control, range.cpMin);
  if (registered) expand_text(target, registered, sizeof target);
  // Also reached when a registered target expands to an empty string.
  if (!target[0]) {
    if (range.cpMin < 0 || range.cpMax <= range.cpMin) return;
    TEXTRANGEA text_range;
    text_range.chrg.cpMin = range.cpMin;
    // Leaves room for the terminator: a range of 10 to 800 is cut to 10 to 509.
    text_range.chrg.cpMax = range.cpMax - range.cpMin > kTargetSize - 1 ? range.cpMin + kTargetSize - 1 : range.cpMax;
    text_range.lpstrText = target;
    if (SendMessageA(control, EM_GETTEXTRANGE, 0, (LPARAM)&text_range) <= 0) return;
    target[kTargetSize - 1] = 0;
    if (!target[0]) return;
  }
  open_document(target, link_document_type(target));
}

}  // namespace

const char* link_document_type(const char* target) {
  size_t n = strlen(target);
  // The result points into target, so it lives no longer than target. "index.html" has its dot
  // five from the end and gets ".htm".
  if (n >= 4 && target[n - 4] == '.') return target + n - 4;
  return ".htm";
}

int register_link_list(HWND control, const TextLink* links, int count) {
  if (!control || count <= 0 || !links) return 1;
  LinkList* list = list_of(control);
  // A full registry still accepts a control that already has a list, since its slot is reused.
  if (!list && g_link_registry.count >= kMaxLinkControls) return 2;

  size_t size = (size_t)count * sizeof(LinkEntry);
  for (int i = 0; i < count; ++i) size += (size_t)links[i].target_length + 1;
  LinkEntry* entries;
  if (!allocate(size, &entries)) return 5;
  // The targets start right behind the last entry, so releasing entries frees them too.
  char* text = (char*)(entries + count);
  for (int i = 0; i < count; ++i) {
    entries[i].start = links[i].start;
    entries[i].target = text;
    memcpy(text, links[i].target, (size_t)links[i].target_length);
    text += links[i].target_length;
    *text++ = 0;
  }

  // The old list goes only after the new one is complete, so a failed allocation leaves it usable.
  if (list) release(&list->entries);
  else list = &g_link_registry.lists[g_link_registry.count++];
  list->control = control;
  list->entries = entries;
  list->count = count;
  return 0;
}

const char* find_link_target(HWND control, LONG start) {
  LinkList* list = list_of(control);
  if (!list) return 0;
  for (int i = 0; i < list->count; ++i)
    if (list->entries[i].start == start) return list->entries[i].target;
  return 0;
}

void clear_link_lists() {
  for (int i = 0; i < g_link_registry.count; ++i) {
    release(&g_link_registry.lists[i].entries);
    g_link_registry.lists[i].control = 0;
    g_link_registry.lists[i].count = 0;
  }
  g_link_registry.count = 0;
}

INT_PTR rich_text_notification(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_NOTIFY || !lparam) return 0;
  const NMHDR* header = (const NMHDR*)lparam;
  if (!header->hwndFrom || !is_rich_text(header->hwndFrom)) return 0;
  if (header->code == EN_SELCHANGE) {
    SendMessageA(header->hwndFrom, EM_SETSEL, (WPARAM)-1, 0);
    SendMessageA(header->hwndFrom, EM_HIDESELECTION, TRUE, 0);
  } else if (header->code == EN_LINK) {
    const ENLINK* link = (const ENLINK*)lparam;
    // EN_LINK also reports other mouse messages; reacting to the button's release alone opens the
    // link once per click.
    if (link->msg == WM_LBUTTONUP) open_link(header->hwndFrom, link->chrg);
  }
  return 0;
}
