// The after-install sequence: settling the pending files, closing the handles of the
// installation, telling the extension module, the system configuration of a successful
// installation (uninstall data in the installed uninstaller, shortcuts, the uninstall entry,
// the stored install folder, INI and registry entries, file patches, programs run after the
// installation), and the move to the end page.
#include "engine/after_install.h"

#include <string.h>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "archive/data_stream.h"
#include "base/file_io.h"
#include "download/downloads.h"
#include "engine/file_actions.h"
#include "base/file_list.h"
#include "engine/install_state.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "format/uninstall_values.h"
#include "base/seams.h"
#include "base/run_state.h"
#include "paths/paths.h"
#include "sysconfig/file_patches.h"
#include "sysconfig/ini_entries.h"
#include "sysconfig/registry_entries.h"
#include "sysconfig/run_programs.h"
#include "sysconfig/shortcuts.h"

static const uint32_t kFolderRootSplit = 4;  // root index whose value name may hold two names
static const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
static const char kDisplayName[] = "DisplayName";
static const char kUninstallString[] = "UninstallString";
static const uint32_t kKeySize = 360;

void write_string(HANDLE file, const char* text) {
  size_t n = strlen(text);
  if (n > 0xFFFF) n = 0xFFFF;
  uint8_t length[2];
  fmt::set_u16(length, (uint16_t)n);
  file_write(file, length, sizeof length);
  if (n) file_write(file, text, (uint32_t)n);
}

void file_entry_parts(const char* target, const char* base, char* folder, const char** name) {
  size_t base_length = strlen(base);
  const char* last = strrchr(target, '\\');
  if (base_length && _strnicmp(target, base, base_length) == 0) {
    const char* rest = target + base_length;
    const char* rest_last = strrchr(rest, '\\');
    folder[0] = '.';
    folder[1] = 0;
    if (rest_last) {
      folder[1] = '\\';
      size_t n = (size_t)(rest_last - rest);
      if (n > PATH_SIZE - 1) n = PATH_SIZE - 1;
      memcpy(folder + 2, rest, n);
      folder[2 + n] = 0;
      *name = rest_last + 1;
    } else {
      *name = rest;
    }
    return;
  }
  size_t n = last ? (size_t)(last - target) : 0;
  if (n > PATH_SIZE - 1) n = PATH_SIZE - 1;
  memcpy(folder, target, n);
  folder[n] = 0;
  *name = last ? last + 1 : target;
}

void write_file_entry(HANDLE file, uint8_t flags) {
  char folder[PATH_SIZE + 2];
  const char* name;
  file_entry_parts(g_run.target_path, g_run.uninstaller_folder, folder, &name);
  write_string(file, folder);
  write_string(file, name);
  file_write(file, &flags, 1);
}

uint8_t file_entry_flags(const uint8_t* record) {
  uint32_t flags = record_flags(record), flags2 = record_flags2(record);
  uint32_t folder = record_folder_code(record);
  uint8_t result = 0;
  if (folder != fmt::FC_INSTALL_TREE && (flags & fmt::FF_SHARED)) result |= fmt::UFE_SHARED;
  if (folder == fmt::FC_FONTS) result |= fmt::UFE_FONT;
  if ((flags & fmt::FF_REGISTER) && !(flags2 & (fmt::FF2_REGISTRY_FILE | fmt::FF2_TYPE_LIBRARY)))
    result |= fmt::UFE_REGISTERED;
  if ((flags2 & fmt::FF2_IN_USE_MASK) == fmt::FF2_IN_USE_REFUSE) result |= fmt::UFE_NOT_IN_USE;
  return result;
}

int gets_file_entry(uint32_t flags, uint16_t result) {
  if (flags & fmt::FF_FOLDER) return 1;
  if (flags & fmt::FF_KEEP_ON_UNINSTALL) return 0;
  return result == RES_REPLACED || result == RES_CREATED || result == RES_AT_RESTART || result == RES_KEPT;
}

HKEY uninstall_entry_root(int nt_line, uint16_t data_set_flags) {
  return nt_line && !(data_set_flags & fmt::DSF_UNINSTALL_KEY_HKLM) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

static uint16_t data_set_flags() { return g_current.record ? fmt::get_u16(g_current.record + fmt::DS_FLAGS) : 0; }

static const char* data_set_field(uint32_t field) {
  const char* text = g_current.record ? data_set_text(g_current.record, field) : 0;
  return text ? text : "";
}

static void write_head(HANDLE file, uint16_t id, uint16_t flags, uint32_t size) {
  uint8_t head[fmt::kBlockHeadSize];
  fmt::set_u16(head + fmt::kHeadId, id);
  fmt::set_u16(head + fmt::kHeadFlags, flags);
  fmt::set_u32(head + fmt::kHeadStoredSize, size);
  file_write(file, head, sizeof head);
}

static void write_count(HANDLE file, uint32_t count) {
  uint8_t bytes[fmt::kUninstallCountSize];
  fmt::set_u32(bytes, count);
  file_write(file, bytes, sizeof bytes);
}

/* The file block: a placeholder count at the old end P, the entries, then the head over the
   8 bytes before P (the end head the file ended with) and the real count. */
static void write_file_block(HANDLE file) {
  uint32_t start = file_seek_from_end(file, 0);
  write_count(file, 0);
  uint32_t count = 0;
  const uint8_t* record = g_current.first_file;
  for (uint32_t i = 0; record && i < g_current.file_count; i++, record = next_record(record)) {
    target_path(record, 0);
    if (!g_run.target_path[0]) continue;
    uint32_t flags = record_flags(record);
    const FileState* state = file_state(record);
    if (!gets_file_entry(flags, state ? state->result : (uint16_t)RES_NONE)) continue;
    write_file_entry(file, (flags & fmt::FF_FOLDER) ? (uint8_t)0 : file_entry_flags(record));
    count++;
  }
  uint32_t end = file_position(file);
  file_seek_from_start(file, start - fmt::kBlockHeadSize);
  write_head(file, fmt::UB_FILES, 0, end - start);
  write_count(file, count);
  file_seek_from_end(file, 0);
}

static void set_text_value(HKEY key, const char* name, const char* text) {
  RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)text, (DWORD)strlen(text) + 1);
}

/* KiB of the files this installation put in place or left for the next start of Windows. */
static uint32_t installed_size_kib() {
  uint64_t bytes = 0;
  const uint8_t* record = g_current.first_file;
  for (uint32_t i = 0; record && i < g_current.file_count; i++, record = next_record(record)) {
    const FileState* state = file_state(record);
    uint16_t result = state ? state->result : (uint16_t)RES_NONE;
    if (result == RES_REPLACED || result == RES_CREATED || result == RES_AT_RESTART || result == RES_KEPT)
      bytes += record_file_size(record);
  }
  uint64_t kib = (bytes + 1023) / 1024;
  return kib > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)kib;
}

/* One value of block 0x1448 into the open uninstall key. The uninstaller's command is the
   path in quotes followed by the arguments (a path alone without them), so a path with spaces
   stays one word. */
static void write_uninstall_value(HKEY key, const fmt::UninstallValue* v) {
  const char* text = fmt::uninstall_value_text(v);
  char value[TARGET_PATH_SIZE];
  switch (v->kind) {
    case fmt::UEK_TEXT:
      if (!text) return;
      expand_text(value, text, sizeof value);
      set_text_value(key, v->name, value);
      return;
    case fmt::UEK_NUMBER: {
      if (v->data_size < 4) return;
      DWORD number = fmt::get_u32(v->data);
      RegSetValueExA(key, v->name, 0, REG_DWORD, (const BYTE*)&number, sizeof number);
      return;
    }
    case fmt::UEK_INSTALLED_SIZE: {
      DWORD number = installed_size_kib();
      RegSetValueExA(key, v->name, 0, REG_DWORD, (const BYTE*)&number, sizeof number);
      return;
    }
    case fmt::UEK_INSTALL_FOLDER:
      copy_bounded(value, g_run.context.install_folder, PATH_SIZE);
      strip_backslash(value);
      set_text_value(key, v->name, value);
      return;
    case fmt::UEK_UNINSTALLER:
      if (!text) return;
      value[0] = 0;
      if (!text[0]) {
        copy_bounded(value, g_run.uninstaller_path, sizeof value);
      } else if (!append_bounded(value, "\"", sizeof value) ||
                 !append_bounded(value, g_run.uninstaller_path, sizeof value) ||
                 !append_bounded(value, "\" ", sizeof value) || !append_bounded(value, text, sizeof value)) {
        return;
      }
      set_text_value(key, v->name, value);
      return;
    default:
      return;  // a kind of a newer tool
  }
}

/* Every value of the data set's block 0x1448: written into key, or deleted from it (an older
   entry under the other root). */
static void uninstall_values(HKEY key, int write) {
  const DataSet* set = &g_archive.data_sets[g_run.context.current_data_set];
  fmt::UninstallValueCursor c = fmt::first_uninstall_value(set->uninstall_values, set->uninstall_values_length);
  fmt::UninstallValue v;
  while (fmt::next_uninstall_value(set->uninstall_values, set->uninstall_values_length, &c, &v)) {
    if (write)
      write_uninstall_value(key, &v);
    else
      RegDeleteValueA(key, v.name);
  }
}

/* The entry of the product in the system's list of installed programs. */
static void write_uninstall_entry() {
  const char* name = data_set_field(fmt::DS_PRODUCT_NAME);
  uint16_t flags = data_set_flags();
  if (!name[0] || !(flags & fmt::DSF_UNINSTALL_KEY)) return;
  char key_path[kKeySize];
  key_path[0] = 0;
  if (!append_bounded(key_path, kUninstallKey, kKeySize) || !append_bounded(key_path, name, kKeySize)) return;
  HKEY root = uninstall_entry_root(g_run.nt_line, flags);
  HKEY key;
  if (root == HKEY_CURRENT_USER &&
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, kDisplayName);
    RegDeleteValueA(key, kUninstallString);
    uninstall_values(key, 0);
    RegCloseKey(key);
  }
  if (RegCreateKeyExA(root, key_path, 0, 0, 0, KEY_ALL_ACCESS, 0, &key, 0) != ERROR_SUCCESS &&
      RegCreateKeyA(HKEY_CURRENT_USER, key_path, &key) != ERROR_SUCCESS)
    return;
  RegSetValueExA(key, kDisplayName, 0, REG_SZ, (const BYTE*)name, (DWORD)strlen(name) + 1);
  RegSetValueExA(key, kUninstallString, 0, REG_SZ, (const BYTE*)g_run.uninstaller_path,
                 (DWORD)strlen(g_run.uninstaller_path) + 1);
  uninstall_values(key, 1);
  RegCloseKey(key);
}

/* Step 6: the uninstall data appended to the uninstaller (its last 8 bytes, an end head, are
   replaced), the shortcuts with their block, and the uninstall entry. A file that cannot be
   opened, or is too short to end in a head, gets no data; the rest still happens. */
static void write_uninstall_data() {
  HANDLE file = file_open(g_run.uninstaller_path, FILE_READ_WRITE);
  if (file != INVALID_HANDLE_VALUE && file_size(file) < fmt::kBlockHeadSize) {
    file_close(file);
    file = INVALID_HANDLE_VALUE;
  }
  add_backslash(g_run.context.install_folder);
  if (file != INVALID_HANDLE_VALUE) write_file_block(file);
  create_shortcuts(file);
  write_uninstall_entry();
  if (file == INVALID_HANDLE_VALUE) return;
  const DataSet* set = &g_archive.data_sets[g_run.context.current_data_set];
  if (set->uninstall_data && set->uninstall_data_length)
    file_write(file, set->uninstall_data, set->uninstall_data_length);
  write_head(file, fmt::BLK_END, fmt::kEndHeadCarriesUninstallData, 0);
  file_close(file);
}

/* The install folder in the data set's folder registry value. For root index 4 the value name
   may be "machine name\user name": the first is written under HKEY_LOCAL_MACHINE, and when that
   cannot be written (the write test fails or the key cannot be made) the second under
   HKEY_CURRENT_USER. */
static void write_folder_registry_value() {
  const char* key_path = data_set_field(fmt::DS_FOLDER_KEY);
  if (!(data_set_flags() & fmt::DSF_WRITE_FOLDER_REGISTRY) || !key_path[0]) return;
  uint32_t index = fmt::get_u32(g_current.record + fmt::DS_FOLDER_ROOT);
  const char* value = data_set_field(fmt::DS_FOLDER_VALUE);
  char first[PATH_SIZE];
  copy_bounded(first, value, PATH_SIZE);
  const char* second = value;
  if (index == kFolderRootSplit) {
    char* slash = strchr(first, '\\');
    if (slash) {
      *slash = 0;
      second = strchr(value, '\\') + 1;
    }
  }
  HKEY root = registry_root(index);
  HKEY key;
  int opened = 0;
  if (index != kFolderRootSplit || root == HKEY_LOCAL_MACHINE)
    opened = RegCreateKeyExA(root, key_path, 0, 0, 0, KEY_ALL_ACCESS, 0, &key, 0) == ERROR_SUCCESS;
  if (opened) {
    set_text_value(key, first, g_run.context.install_folder);
    RegCloseKey(key);
  } else if (index == kFolderRootSplit && RegCreateKeyA(HKEY_CURRENT_USER, key_path, &key) == ERROR_SUCCESS) {
    set_text_value(key, second, g_run.context.install_folder);
    RegCloseKey(key);
  }
}

/* The install folder in the data set's folder INI value; the file name is used unexpanded. */
static void write_folder_ini_value() {
  const char* file = data_set_field(fmt::DS_FOLDER_INI_FILE);
  const char* section = data_set_field(fmt::DS_FOLDER_INI_SECTION);
  const char* key = data_set_field(fmt::DS_FOLDER_INI_KEY);
  if (!(data_set_flags() & fmt::DSF_WRITE_FOLDER_INI) || !file[0] || !section[0] || !key[0]) return;
  WritePrivateProfileStringA(section, key, g_run.context.install_folder, file);
  WritePrivateProfileStringA(0, 0, 0, file);
}

void finish_system_configuration() {
  if (g_run.uninstaller_path[0])
    write_uninstall_data();
  else
    create_shortcuts(INVALID_HANDLE_VALUE);
  if (g_run.context.forced_page_set) return;
  strip_backslash(g_run.context.install_folder);
  write_folder_registry_value();
  write_folder_ini_value();
  apply_ini_entries();
  apply_registry_entries();
  apply_file_patches();
  add_backslash(g_run.context.install_folder);
  run_marked_files(MOMENT_AFTER_INSTALL, RUN_ALL_KINDS, RUN_PASS_NORMAL);
}

/* An installation that was aborted (the user cancelled, or gave up a disk request) is over
   already: abort_installation closed its handles and rolled its pending files back, and the
   wizard leaves instead of going on to the end page. */
void finish_installation() {
  if (!g_install.running) return;
  if (g_run.context.error_state == 0)
    commit_pending_files();
  else
    roll_back_pending_files();
  file_close(g_stream.archive);
  g_stream.archive = INVALID_HANDLE_VALUE;
  release_decoders();
  call_module(MOD_FINISHED, g_run.context.error_state, 1);
  close_internet();
  if (g_run.context.error_state == 0) finish_system_configuration();
  if (!g_run.context.forced_page_set && g_wizard_seams.installation_finished) g_wizard_seams.installation_finished();
  g_install.running = 0;
}
