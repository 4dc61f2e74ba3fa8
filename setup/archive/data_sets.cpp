// Data set records and their string tables: load-time checks and conversion, text lookup,
// message boxes, the language choice of the first data set and switching the current one.
// Owns g_current; reads the records that the container keeps in g_archive.
#include "archive/data_sets.h"

#include <string.h>

#include "archive/archive_state.h"
#include "format/bytes.h"
#include "base/run_state.h"

// Texts and files are reached through g_current, which only points into buffers that
// g_archive.data_sets owns, so nothing is freed here. switch_data_set sets it; until then get_text
// answers "", and the message functions, which take their caption or texts from get_text, show an
// empty caption. The language choice works on the records in g_archive directly and so can run
// before the first switch.
CurrentDataSet g_current;
MessageBoxFunction g_message_box = MessageBoxA;

/* Numbers of 65536 and above are never below a group's 16-bit count, so they give "". */
const char* get_text(int group, unsigned number) {
  if (group < 0 || group >= fmt::kStringGroups || !g_current.record) return "";
  const uint8_t* texts =
      (const uint8_t*)(uintptr_t)fmt::get_u32(g_current.record + fmt::DS_STRING_GROUPS + 4 * group);
  if (!texts) return "";
  uint32_t count = fmt::get_u16(texts);
  if (number >= count) return "";
  const char* text = (const char*)texts + fmt::kStringGroupCountSize;
  // Texts lie back to back after the count, so number 2 means stepping over two texts and their
  // NULs. load_data_set_record has checked that each counted text ends inside the block.
  for (unsigned i = 0; i < number; i++) text += lstrlenA(text) + 1;
  return text;
}

int show_message(const char* text, unsigned style) {
  // In silent mode the box still appears, but without an owner window.
  HWND owner = 0;
  if (!g_run.context.silent_mode)
    owner = g_run.context.frame_dialog ? g_run.context.frame_dialog : g_run.context.main_window;
  return g_message_box(owner, text, get_text(fmt::GRP_GENERAL, 0), style);
}

int ask_yes_no(int first, int second) {
  const char* question = get_text(fmt::GRP_GENERAL, (unsigned)first);
  // An empty question is not shown and counts as a yes.
  if (*question && show_message(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
  if (second != 0) {
    const char* note = get_text(fmt::GRP_GENERAL, (unsigned)second);
    if (*note) show_message(note, MB_ICONINFORMATION);
  }
  return 1;
}

int choose_data_set_for_language(uint16_t language) {
  int chosen = -1;
  for (int i = 0; i < g_archive.data_set_count; i++) {
    uint8_t* record = g_archive.data_sets[i].record;
    const char* name = data_set_text(record, fmt::DS_DISPLAY_NAME);
    if (!name) continue;
    const char* label;
    // The first match wins, but the loop goes on because every record's name needs its list cut
    // off: "#Lang=0x409#Demo" becomes "Demo". A later call no longer sees that list.
    if (match_language_list(name, language, &label) && chosen < 0) chosen = i;
    if (label != name) fmt::set_u32(record + fmt::DS_DISPLAY_NAME, (uint32_t)(uintptr_t)label);
  }
  return chosen < 0 ? 0 : chosen;
}

int choose_data_set_by_language() {
  if (g_archive.data_set_count == 0) return 0;
  return choose_data_set_for_language(GetUserDefaultLangID());
}

void switch_data_set(int index) {
  if (index < 0 || index >= g_archive.data_set_count || !g_archive.data_sets[index].record) return;
  int current = g_run.context.current_data_set;
  // Saves the live install folder before the index changes, so switching back restores it.
  if (current >= 0 && current < g_archive.data_set_count && g_archive.data_sets[current].initial_folder)
    lstrcpynA(g_archive.data_sets[current].initial_folder, g_run.context.install_folder, PATH_SIZE);
  DataSet* set = &g_archive.data_sets[index];
  g_run.context.current_data_set = index;
  g_current.record = set->record;
  if (set->file_list && set->file_list_length >= fmt::kFileListCountSize) {
    g_current.file_count = fmt::get_u32(set->file_list);
    g_current.first_file = set->file_list + fmt::kFileListCountSize;
  } else {
    g_current.file_count = 0;
    g_current.first_file = 0;
  }
  if (set->initial_folder) lstrcpynA(g_run.context.install_folder, set->initial_folder, PATH_SIZE);
}
