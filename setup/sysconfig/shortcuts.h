// sysconfig/ owns changes to the system: registry, INI, shortcuts, patches, programs.
// Shortcuts to installed files: the menu, Startup, Quick Launch and desktop links that file
// records ask for, made through the shell link object, and the shortcut block of the uninstall
// data that lists them for removal.
#pragma once
#include <windows.h>
#include <stdint.h>

/* Where a folder text puts a shortcut: special folders (CSIDL numbers) for the current user and
   for all users, the Quick Launch subpath below them, and the subfolder text that follows. */
struct ShortcutFolder {
  int user_folder;
  int common_folder;
  int quick_launch;
  const char* subfolder;  // points into the folder text; "" for none
};

/* Looks folder_text up: "#Start Menu#", "#Desktop#" (prefixes, one backslash after them
   skipped), "#Startup#", "#QuickLaunch#" (whole texts), anything else the Programs folder
   with the whole text as subfolder. Prefixes are compared without regard to case. Pure. */
void shortcut_folder(const char* folder_text, ShortcutFolder* out);
/* The number of backslashes in a subfolder text. Pure. */
int shortcut_depth(const char* subfolder);
/* The show command of a 2-bit show mode: 1 SW_SHOWMINNOACTIVE, 2 SW_SHOWMAXIMIZED, else
   SW_SHOWNORMAL. Pure. */
int show_command(uint32_t show_mode);
/* The folder in which the system really saved a link when that differs from the one asked
   for: saved_path without name and the backslash before it, into actual (260); "" when they
   are the same, saved_path is empty, not longer than name or does not end in name. Pure. */
void actual_link_folder(char* actual, const char* link_path, const char* saved_path, const char* name);

/* Creates the shell link link_path (260; its extension may be changed to the one the system
   saved) to target with arguments, icon (empty: the target's own when icon_index is not 0)
   and the show command of show_mode; saved_path (260, may be 0) receives the path the system
   saved it under. Returns the COM result; negative means failure. */
HRESULT create_link(char* saved_path, const char* target, char* link_path, const char* arguments,
                    const char* icon, int icon_index, uint32_t show_mode);

/* Makes one shortcut to target named name in the folder of folder_text (all users on the NT
   line when all_users is set and HKEY_LOCAL_MACHINE can be written), creating the folder.
   When log is a valid handle and the link was saved, writes its shortcut entry to log.
   Returns 1 when the link was saved, 0 otherwise. */
int make_shortcut(const char* target, const char* folder_text, const char* name, const char* arguments,
                  const char* icon, int icon_index, uint32_t show_mode, int all_users, HANDLE log);

/* Makes the shortcuts of every record of the current file list meant for this system. With a
   valid log (the uninstall data file, at its end) a shortcut block listing the recorded
   shortcuts is appended when any record has a shortcut name. Failures are passed over. */
void create_shortcuts(HANDLE log);
