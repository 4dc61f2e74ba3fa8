// uninstall/ owns the uninstaller: uninstall data, removal, wizard, its own deletion.
// The uninstall data at the end of the uninstaller's own file: where it starts (the end of the
// program image), its check, and readers of its blocks and entries. Pure: no Win32 calls, so
// every function is tested with small byte tables.
//
// Layout: per installation a file block 0x1235, an optional shortcut block 0x1236 and the
// records the authoring tool wrote (0x1237 keys, 0x1238 texts, 0x123A settings, others passed
// over); the installations one after the other; one end head {0x7F7F, flags 2, size 0} last.
#pragma once
#include <stdint.h>

// Exit codes of the uninstaller.
enum UninstallExit {
  UX_REMOVED = 0,    // everything was removed
  UX_CANCELLED = 1,  // the user chose not to remove the product; nothing was changed
  UX_DAMAGED = 2,    // no uninstall data, or damaged data; nothing was changed
  UX_RESTART = 3     // removed; files in use are deleted at the next start of Windows
};

// Results of the check.
enum UninstallDataResult {
  UD_OK = 0,
  UD_NOT_A_PROGRAM = 1,    // the file does not start with a PE image
  UD_NO_DATA = 2,          // nothing after the image
  UD_CUT_SHORT = 3,        // a head or a body runs past the end of the file
  UD_NO_END = 4,           // the blocks do not end with the marked end head at the file's end
  UD_BAD_ENTRY = 5,        // an entry runs past its block, or a count does not fit its block
  UD_BAD_PATH = 6,         // a path too long, relative, or with a ".." part
  UD_NO_FILE_BLOCK = 7     // records before the first file block
};

#define UNINSTALL_PATH_SIZE 260
#define UNINSTALL_KEY_SIZE 520

/* The end of the program image in a file of size bytes: the end of the section data farthest
   into the file, or of the certificate table when one lies farther. 0 when the bytes are not a
   PE image whose headers and sections lie inside the file. */
uint32_t program_image_end(const uint8_t* file, uint32_t size);

// One installation's blocks (bodies after their heads; size 0 when absent).
struct UninstallInstallation {
  const uint8_t* files;       // 0x1235 body: u32 count, file entries
  uint32_t files_size;
  const uint8_t* shortcuts;   // 0x1236 body: u32 count, shortcut entries
  uint32_t shortcuts_size;
  const uint8_t* texts;       // the last 0x1238 body: u16 count, texts
  uint32_t texts_size;
  const uint8_t* records;     // the records after the file block, up to the next installation
  uint32_t records_size;
};

/* Checks the uninstall data (data, size: the bytes after the program image) whole: block heads
   and bodies inside it, the end head last with flag 2, every entry and count inside its block,
   every path of a file or shortcut entry whole and absolute (folder "." and ".\sub" relative
   to uninstaller_folder, which has no trailing backslash). *installations (when given) gets
   the number of installations. Returns UD_OK or the first fault found. */
int check_uninstall_data(const uint8_t* data, uint32_t size, const char* uninstaller_folder,
                         uint32_t* installations);

/* The blocks of installation index (0 = the first installed) of data that passed the check.
   Returns 1, or 0 when there is no such installation. */
int find_installation(const uint8_t* data, uint32_t size, uint32_t index, UninstallInstallation* out);

// Entries, read from a block body that passed the check; offset starts at 4 (after the count).
struct UninstallFileEntry {
  char path[UNINSTALL_PATH_SIZE];  // the full path
  uint8_t flags;                   // UFE_*
};
struct UninstallShortcutEntry {
  uint8_t depth;                   // subfolder levels below the menu folder
  char path[UNINSTALL_PATH_SIZE];  // folder + name
  char actual_path[UNINSTALL_PATH_SIZE];  // actual folder + name, or ""
  char folder[UNINSTALL_PATH_SIZE];
  char actual_folder[UNINSTALL_PATH_SIZE];
};
struct UninstallKeyEntry {
  uint32_t root;                   // predefined root handle value
  char key[UNINSTALL_KEY_SIZE];
};

/* Each reads the entry at *offset and moves it past the entry. Return 1, or 0 when the entry
   does not lie whole inside the body or a path is refused (as the check says). */
int read_file_entry(const uint8_t* body, uint32_t size, uint32_t* offset, const char* uninstaller_folder,
                    UninstallFileEntry* out);
int read_shortcut_entry(const uint8_t* body, uint32_t size, uint32_t* offset, UninstallShortcutEntry* out);
int read_key_entry(const uint8_t* body, uint32_t size, uint32_t* offset, UninstallKeyEntry* out);

/* The next record of an installation's records (UninstallInstallation::records): its id and
   body. Returns 1, or 0 at the end. *offset starts at 0. */
int next_uninstall_record(const uint8_t* records, uint32_t size, uint32_t* offset, uint16_t* id,
                          const uint8_t** body, uint32_t* body_size);

/* The u32 entry count of a block body (0 when the body is shorter). */
uint32_t entry_count(const uint8_t* body, uint32_t size);

/* Text n of a 0x1238 body, or 0 when there is none or it is empty. */
const char* uninstall_text(const uint8_t* texts, uint32_t size, uint32_t n);

/* The full path of a file entry's folder and name into out (UNINSTALL_PATH_SIZE): "." and
   ".\sub" below uninstaller_folder, else the folder itself. Returns 0 when it does not fit, is
   not absolute (a drive "X:\" or "\\server\share") or has a "." or ".." part after the folder
   marker. */
int entry_path(const char* uninstaller_folder, const char* folder, const char* name, char* out);
