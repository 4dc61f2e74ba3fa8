// uninstall/ owns the uninstaller: uninstall data, removal, wizard, its own deletion.
// Removal of what the installations recorded in the uninstall data put on the system: files
// (shared counts, fonts, components, files in use), shortcuts and their empty subfolders,
// registry key trees, and the folders the removal leaves empty. Nothing is deleted by wildcard
// or by walking a folder: only the paths the data names, and folders only when empty.
#pragma once
#include <stdint.h>

#include "uninstall/uninstall_data.h"

struct Removal {
  const uint8_t* data;  // uninstall data that passed check_uninstall_data
  uint32_t size;
  uint32_t installations;
  const char* folder;   // the uninstaller's folder, without trailing backslash
  const char* self;     // the uninstaller's own path: never deleted here
  int silent;
  int nt_line;
  int restart_needed;   // set when a file is left for the next start of Windows
  // A file in use: 1 to try again, 0 to leave it for the next start of Windows (not asked
  // when silent).
  int (*ask_in_use)(const char* path);
  // Progress: called before each entry with the steps done and their total.
  void (*on_step)(const char* path, uint32_t done, uint32_t total);
  uint32_t steps_total, steps_done;
};

/* Removes every installation, the last installed first. */
void remove_installations(Removal* r);
/* The number of entries remove_installations walks (for the progress display). */
uint32_t removal_steps(const uint8_t* data, uint32_t size, uint32_t installations);

/* The folders to try removing after a file entry at path below the uninstaller's folder: its
   folder and each folder above it up to, not including, folder. Calls add for each, deepest
   first. Pure. */
void folders_below(const char* folder, const char* path, void (*add)(void* context, const char* folder),
                   void* context);
