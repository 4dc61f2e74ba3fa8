// Shortcuts of the file records: folder texts and their special folders (with the fall-backs
// of systems that lack a folder), the shell link object through IShellLinkA and IPersistFile,
// and the shortcut block of the uninstall data.
#include "sysconfig/shortcuts.h"

#include <objidl.h>
#include <shlobj.h>
#include <string.h>

#include "archive/archive_state.h"
#include "base/file_io.h"
#include "base/file_list.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "base/run_state.h"
#include "paths/paths.h"
#include "paths/paths_state.h"
#include "sysconfig/entry_blocks.h"
#include "sysconfig/registry_entries.h"

// The shell link object and its interfaces, by their fixed identifiers.
static const GUID kShellLinkClass = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const GUID kShellLinkInterface = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const GUID kPersistFileInterface = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

static const char kStartMenu[] = "#Start Menu#";
static const char kStartup[] = "#Startup#";
static const char kQuickLaunch[] = "#QuickLaunch#";
static const char kDesktop[] = "#Desktop#";
// These subpaths begin with a backslash because they are appended to folders that end without one.
static const char kQuickLaunchPath[] = "\\Microsoft\\Internet Explorer\\Quick Launch";
static const char kApplicationData[] = "\\Application Data";
static const char kAllUsersApplicationData[] = "\\All Users\\Application Data";
static const uint32_t kMeasureSize = 65500;

// Maps "#Start Menu#\Tools" to the start menu with subfolder "Tools", and plain "Tools" to the
// Programs folder with the same subfolder. Start menu and desktop are matched as prefixes, the
// other two as the whole text. subfolder points into folder_text or at a constant, so folder_text
// must outlive *out.
void shortcut_folder(const char* folder_text, ShortcutFolder* out) {
  out->quick_launch = 0;
  out->subfolder = "";
  const char* rest = 0;
  if (starts_with_nocase(folder_text, kStartMenu)) {
    out->user_folder = CSIDL_STARTMENU, out->common_folder = CSIDL_COMMON_STARTMENU;
    // sizeof counts the terminator, so one is subtracted: "#Start Menu#" has 12 characters and
    // rest starts at index 12.
    rest = folder_text + sizeof kStartMenu - 1;
  } else if (lstrcmpiA(folder_text, kStartup) == 0) {
    out->user_folder = CSIDL_STARTUP, out->common_folder = CSIDL_COMMON_STARTUP;
  } else if (lstrcmpiA(folder_text, kQuickLaunch) == 0) {
    out->user_folder = CSIDL_APPDATA, out->common_folder = CSIDL_COMMON_APPDATA;
    out->quick_launch = 1;
  } else if (starts_with_nocase(folder_text, kDesktop)) {
    out->user_folder = CSIDL_DESKTOPDIRECTORY, out->common_folder = CSIDL_COMMON_DESKTOPDIRECTORY;
    rest = folder_text + sizeof kDesktop - 1;
  } else {
    out->user_folder = CSIDL_PROGRAMS, out->common_folder = CSIDL_COMMON_PROGRAMS;
    out->subfolder = folder_text;
  }
  // One leading backslash is dropped because make_shortcut puts its own between the special folder
  // and the subfolder.
  if (rest) out->subfolder = rest[0] == '\\' ? rest + 1 : rest;
}

// Counts separators, not folders: "" and "Tools" both give 0, "Tools\Extra" gives 1. The uninstall
// data stores this number.
int shortcut_depth(const char* subfolder) {
  int n = 0;
  for (; *subfolder; subfolder++)
    if (*subfolder == '\\') n++;
  return n;
}

int show_command(uint32_t show_mode) {
  // Only the low two bits count, so 5 acts as 1, and both 0 and 3 mean a normal window.
  switch (show_mode & 3) {
    case 1: return SW_SHOWMINNOACTIVE;
    case 2: return SW_SHOWMAXIMIZED;
    default: return SW_SHOWNORMAL;
  }
}

// Finds the folder the system really saved the link in when it differs from the one asked for.
// With link_path C:\P\App.lnk, saved_path D:\U\App.lnk and name App.lnk, the lengths 12 and 7
// leave 5 characters; dropping the backslash gives "D:\U". An empty result means the same path, no
// saved path, or a file name that does not match.
void actual_link_folder(char* actual, const char* link_path, const char* saved_path, const char* name) {
  actual[0] = 0;
  size_t saved = strlen(saved_path), n = strlen(name);
  // saved must exceed n, both for the tail comparison below and so that folder - 1 is a valid
  // index.
  if (!saved_path[0] || saved <= n || lstrcmpiA(link_path, saved_path) == 0) return;
  if (lstrcmpiA(saved_path + saved - n, name) != 0) return;
  size_t folder = saved - n;
  if (saved_path[folder - 1] == '\\') folder--;
  if (folder >= PATH_SIZE) return;
  memcpy(actual, saved_path, folder);
  actual[folder] = 0;
}

/* The extension of path: the text from its last dot after the last backslash, or 0. */
static char* extension_of(char* path) {
  char* slash = strrchr(path, '\\');
  return strrchr(slash ? slash : path, '.');
}

/* Takes the extension under which the system saved the link into link_path when link_path has
   one that is not shorter. */
static void take_saved_extension(char* link_path, char* saved) {
  char* asked = extension_of(link_path);
  char* got = extension_of(saved);
  // The new extension is never longer than the old one, so the copy stays within link_path
  // whatever the size of its buffer.
  if (asked && got && strlen(got) <= strlen(asked)) strcpy(asked, got);
}

/* Without a saved name from the shell: a link that is not there as .lnk may be there as .pif. */
static void find_pif_instead(char* link_path) {
  if (file_exists(link_path)) return;
  size_t n = strlen(link_path);
  if (n < 4 || lstrcmpiA(link_path + n - 4, ".lnk") != 0) return;
  // The shell saves links to MS-DOS programs as .pif. Both extensions have four characters, so the
  // swap leaves the terminator alone; if neither file exists, the name asked for is restored.
  memcpy(link_path + n - 4, ".pif", 4);
  if (!file_exists(link_path)) memcpy(link_path + n - 4, ".lnk", 4);
}

// COM must already be initialised on the calling thread. link_path is both input and output: its
// extension may be replaced by the one the system used. saved_path may be 0, else it needs
// PATH_SIZE bytes and receives the full saved name, or "" when the shell reports none. Only
// creating the object, getting its file interface and saving decide the result; failures of the
// individual settings are passed over.
HRESULT create_link(char* saved_path, const char* target, char* link_path, const char* arguments,
                    const char* icon, int icon_index, uint32_t show_mode) {
  if (saved_path) saved_path[0] = 0;
  IShellLinkA* link = 0;
  HRESULT rc = CoCreateInstance(kShellLinkClass, 0, CLSCTX_INPROC_SERVER, kShellLinkInterface, (void**)&link);
  // A success code without an object becomes E_FAIL, so callers need to test only FAILED.
  if (FAILED(rc) || !link) return FAILED(rc) ? rc : E_FAIL;
  link->SetPath(target);
  const char* slash = strrchr(target, '\\');
  if (slash) {
    char folder[PATH_SIZE];
    size_t n = (size_t)(slash - target);
    if (n == 2 && target[1] == ':') n = 3;  // a drive root keeps its backslash
    if (n < PATH_SIZE) {
      memcpy(folder, target, n);
      folder[n] = 0;
      link->SetWorkingDirectory(folder);
    }
  }
  if (arguments && arguments[0]) link->SetArguments(arguments);
  // A non-zero index without an icon file picks an icon from the target itself. With neither, no
  // location is set and the shell chooses the icon.
  if (icon_index != 0 || (icon && icon[0])) link->SetIconLocation(icon && icon[0] ? icon : target, icon_index);
  link->SetShowCmd(show_command(show_mode));

  IPersistFile* file = 0;
  // This takes a second reference to the link object, so every exit from here on has to release
  // both interfaces.
  rc = link->QueryInterface(kPersistFileInterface, (void**)&file);
  if (FAILED(rc) || !file) {
    link->Release();
    return FAILED(rc) ? rc : E_FAIL;
  }
  WCHAR wide[PATH_SIZE];
  if (!MultiByteToWideChar(CP_ACP, 0, link_path, -1, wide, PATH_SIZE)) wide[0] = 0;
  // TRUE makes the saved file the object's current file, which is what lets GetCurFile report the
  // name below.
  rc = file->Save(wide, TRUE);
  if (FAILED(rc)) {
    file->Release();
    link->Release();
    return rc;
  }
  LPOLESTR current = 0;
  int have_name = 0;
  if (SUCCEEDED(file->GetCurFile(&current)) && current) {
    char saved[PATH_SIZE];
    if (!WideCharToMultiByte(CP_ACP, 0, current, -1, saved, PATH_SIZE, 0, 0)) saved[0] = 0;
    saved[PATH_SIZE - 1] = 0;
    IMalloc* allocator = 0;
    if (SUCCEEDED(CoGetMalloc(1, &allocator)) && allocator) {
      // The string from GetCurFile belongs to the caller and must go back to COM's task allocator.
      // It has been converted into saved before this point.
      allocator->Free(current);
      allocator->Release();
    }
    if (saved[0]) {
      have_name = 1;
      take_saved_extension(link_path, saved);
      if (saved_path) copy_bounded(saved_path, saved, PATH_SIZE);
    }
  }
  file->Release();
  link->Release();
  // Looking at the disk is only the substitute for a name from the shell; a reported name has
  // already settled the extension.
  if (!have_name) find_pif_instead(link_path);
  return rc;
}

/* The folder of a shortcut into folder (260): the special folder, or its fall-backs for Quick
   Launch; then Quick Launch's own subpath. Returns 0 when it cannot be determined. */
static int base_folder(char* folder, const ShortcutFolder* where, int common) {
  if (g_paths.special_folder(folder, common ? where->common_folder : where->user_folder)) {
    if (where->quick_launch) return append_bounded(folder, kQuickLaunchPath, PATH_SIZE);
    return 1;
  }
  // Only Quick Launch has fall-backs. For any other shortcut an unknown special folder means that
  // none is made.
  if (!where->quick_launch) return 0;
  if (!common) {
    // The user's fall-back below the Windows folder applies outside the NT line only. There
    // C:\Windows becomes C:\Windows\Application Data, followed by the Quick Launch subpath.
    if (g_run.nt_line) return 0;
    UINT n = GetWindowsDirectoryA(folder, PATH_SIZE);
    if (n == 0 || n >= PATH_SIZE) return 0;
    strip_backslash(folder);
    return append_bounded(folder, kApplicationData, PATH_SIZE) &&
           append_bounded(folder, kQuickLaunchPath, PATH_SIZE);
  }
  // All users: the profiles folder two levels above the user's application data.
  if (!g_paths.special_folder(folder, CSIDL_APPDATA)) return 0;
  for (int i = 0; i < 2; i++) {
    char* slash = strrchr(folder, '\\');
    if (!slash) {
      copy_bounded(folder, "c:\\", PATH_SIZE);
      return 1;
    }
    *slash = 0;
  }
  return append_bounded(folder, kAllUsersApplicationData, PATH_SIZE) &&
         append_bounded(folder, kQuickLaunchPath, PATH_SIZE);
}

/* Makes folder the current folder, creating what is missing. Returns 1 when it exists. */
static int enter_folder(const char* folder) {
  // Changing into the folder doubles as the test that it exists. The process stays in that folder
  // afterwards.
  if (SetCurrentDirectoryA(folder)) return 1;
  // The extra byte leaves room for the backslash when the copied folder fills PATH_SIZE.
  char path[PATH_SIZE + 1];
  copy_bounded(path, folder, PATH_SIZE);
  add_backslash(path);  // make_folders creates up to the last backslash
  make_folders(path);
  return SetCurrentDirectoryA(folder) ? 1 : 0;
}

// Writes a 16-bit length and then the characters without a terminator: "C:\A" takes 6 bytes, an
// empty text just the 2 of its length. Longer texts are cut at 65,535 so that length and data
// agree.
static void write_log_string(HANDLE log, const char* text) {
  size_t n = strlen(text);
  uint8_t length[2];
  fmt::set_u16(length, (uint16_t)(n > 0xFFFF ? 0xFFFF : n));
  file_write(log, length, 2);
  if (n) file_write(log, text, (uint32_t)(n > 0xFFFF ? 0xFFFF : n));
}

// Returns 1 once the link is saved and, if log is a valid handle, its record has been written.
// Callers count those returns, so a record must not be written on a path that returns 0.
int make_shortcut(const char* target, const char* folder_text, const char* name, const char* arguments,
                  const char* icon, int icon_index, uint32_t show_mode, int all_users, HANDLE log) {
  int machine_writable = g_run.nt_line ? g_machine_write_test() : 0;
  // The all-users folders need the NT line, a writable HKEY_LOCAL_MACHINE and the record's wish
  // together; otherwise the user's own folders are used.
  int common = g_run.nt_line && machine_writable && all_users;
  ShortcutFolder where;
  shortcut_folder(folder_text, &where);
  // Depth is taken from the subfolder text alone, so the special folder's own levels are not
  // included.
  int depth = shortcut_depth(where.subfolder);

  char folder[PATH_SIZE];
  if (!base_folder(folder, &where, common)) return 0;
  if (where.subfolder[0] && !(append_bounded(folder, "\\", PATH_SIZE) && append_bounded(folder, where.subfolder, PATH_SIZE)))
    return 0;
  strip_backslash(folder);
  if (!enter_folder(folder)) return 0;

  char link_path[PATH_SIZE];
  copy_bounded(link_path, folder, PATH_SIZE);
  add_backslash(link_path);
  if (!append_bounded(link_path, name, PATH_SIZE)) return 0;
  char saved[PATH_SIZE];
  // This may change the extension inside link_path, so the recorded name is read from link_path
  // afterwards and not from name.
  if (FAILED(create_link(saved, target, link_path, arguments, icon, icon_index, show_mode))) return 0;
  if (log == INVALID_HANDLE_VALUE) return 1;

  // The name as saved (create_link may have changed its extension).
  const char* saved_name = link_path + strlen(folder);
  // With folder C:\P and link C:\P\A.lnk, offset 4 is the backslash and the name starts at 5. A
  // folder that itself ends in a backslash needs no such step.
  if (*saved_name == '\\') saved_name++;
  char actual[PATH_SIZE];
  actual[0] = 0;
  if (g_run.newer_nt) actual_link_folder(actual, link_path, saved, saved_name);
  // The field is a single byte, so a depth of 300 is stored as 255.
  uint8_t depth_byte = (uint8_t)(depth > 255 ? 255 : depth);
  // The order is fixed for each record: depth, folder asked for, folder really used (empty when it
  // is the same or not determined), file name.
  file_write(log, &depth_byte, fmt::kShortcutDepthSize);
  write_log_string(log, folder);
  write_log_string(log, actual);
  write_log_string(log, saved_name);
  return 1;
}

/* An expanded copy of text in a buffer of its own (0 when text is empty or no memory). */
static char* expanded_copy(const char* text) {
  if (!text[0]) return 0;
  uint32_t length = expand_text(0, text, kMeasureSize);
  char* copy;
  if (!allocate(length + 1, &copy)) return 0;
  expand_text(copy, text, length + 1);
  return copy;
}

/* The menu shortcuts of one record: one per piece of its folder list. Returns how many were
   recorded in log. */
static uint32_t make_menu_shortcuts(const uint8_t* record, const char* target, HANDLE log) {
  uint32_t flags = record_flags(record);
  char* arguments = expanded_copy(record_string(record, fmt::FS_MENU_ARGUMENTS));
  char icon[PATH_SIZE];
  icon_path(icon, record_string(record, fmt::FS_MENU_ICON), flags);
  const char* name = record_string(record, fmt::FS_MENU_NAME);
  uint32_t show_mode = record_flags2(record) & fmt::FF2_MENU_SHOW_MASK;
  int all_users = (flags & fmt::FF_SHORTCUT_OPTION_1) != 0;
  uint32_t recorded = 0;
  // An empty list is one empty piece; a ';' at the very end adds none.
  const char* piece = record_string(record, fmt::FS_MENU_FOLDERS);
  for (;;) {
    // "A;B;" gives the pieces A and B. In "A;;B" the middle piece is empty and stands for the
    // Programs folder itself. A piece too long for the buffer is cut.
    const char* end = strchr(piece, ';');
    size_t n = end ? (size_t)(end - piece) : strlen(piece);
    char folder_text[PATH_SIZE];
    if (n >= PATH_SIZE) n = PATH_SIZE - 1;
    memcpy(folder_text, piece, n);
    folder_text[n] = 0;
    if (make_shortcut(target, folder_text, name, arguments ? arguments : "", icon, record_icon_index(record),
                      show_mode, all_users, log) &&
        log != INVALID_HANDLE_VALUE)
      recorded++;
    if (!end || !end[1]) break;
    piece = end + 1;
  }
  // All pieces share one expanded argument text, so it is released only after the last of them.
  release(&arguments);
  return recorded;
}

// The fixed folder text makes this a single shortcut, with icon index 0 instead of the record's.
// Its show mode sits in higher bits of the second flag word and is shifted down before the menu's
// mask is applied.
static uint32_t make_desktop_shortcut(const uint8_t* record, const char* target, HANDLE log) {
  uint32_t flags = record_flags(record);
  char* arguments = expanded_copy(record_string(record, fmt::FS_DESKTOP_ARGUMENTS));
  char icon[PATH_SIZE];
  icon_path(icon, record_string(record, fmt::FS_DESKTOP_ICON), flags);
  uint32_t show_mode = (record_flags2(record) >> fmt::FF2_DESKTOP_SHOW_SHIFT) & fmt::FF2_MENU_SHOW_MASK;
  int all_users = (flags & fmt::FF_SHORTCUT_OPTION_2) != 0;
  int made = make_shortcut(target, kDesktop, record_string(record, fmt::FS_DESKTOP_NAME), arguments ? arguments : "",
                           icon, 0, show_mode, all_users, log);
  release(&arguments);
  return made && log != INVALID_HANDLE_VALUE ? 1 : 0;
}

// Called twice for a block: first with zeros to reserve the space, then over the same bytes with
// the real values. size covers the count field and the records, but not the block head in front of
// them.
static void write_block_head(HANDLE log, uint32_t size, uint32_t count) {
  uint8_t head[fmt::kBlockHeadSize + fmt::kUninstallCountSize];
  fmt::set_u16(head + fmt::kHeadId, fmt::UB_SHORTCUTS);
  fmt::set_u16(head + fmt::kHeadFlags, 0);
  fmt::set_u32(head + fmt::kHeadStoredSize, size);
  fmt::set_u32(head + fmt::kBlockHeadSize, count);
  file_write(log, head, sizeof head);
}

// Makes the menu and desktop shortcuts of the records meant for the running system and logs them
// as one block. Size and count are known only at the end, so the head is reserved first and filled
// in later; log must therefore allow seeking.
void create_shortcuts(HANDLE log) {
  int started = 0;
  uint32_t start = 0, count = 0;
  const uint8_t* record = g_current.first_file;
  for (uint32_t i = 0; record && i < g_current.file_count; i++, record = next_record(record)) {
    uint32_t flags = record_flags(record);
    if (!(flags & g_run.system_version_bit)) continue;
    int menu = record_string(record, fmt::FS_MENU_NAME)[0] != 0;
    int desktop = record_string(record, fmt::FS_DESKTOP_NAME)[0] != 0;
    if (!menu && !desktop) continue;
    target_path(record, 0);
    char target[PATH_SIZE];
    copy_bounded(target, g_run.target_path, PATH_SIZE);
    // The head is reserved at the first record that has a shortcut, so a run without any adds no
    // block.
    if (log != INVALID_HANDLE_VALUE && !started) {
      start = file_position(log);
      write_block_head(log, 0, 0);
      started = 1;
    }
    // Shortcuts that are to survive an uninstall are still created, but with an invalid log handle
    // they are neither recorded nor counted.
    HANDLE record_log = (flags & fmt::FF_KEEP_ON_UNINSTALL) ? INVALID_HANDLE_VALUE : log;
    if (menu) count += make_menu_shortcuts(record, target, record_log);
    if (desktop) count += make_desktop_shortcut(record, target, record_log);
  }
  // started also stays 0 when log is invalid, so the seeks below get a real handle.
  if (!started) return;
  uint32_t size = file_position(log) - start - fmt::kBlockHeadSize;
  file_seek_from_start(log, start);
  if (size != 0) write_block_head(log, size, count);
  // Rewriting the head left the position inside the block; without this move the next write would
  // overwrite the records.
  file_seek_from_end(log, 0);
}
