// base/ owns what every layer uses: run state, files, texts, records, system, seams.
// The run state: the process-wide values and buffers of one run of the setup program, created
// by startup() and released by shutdown(). Every subsystem reads it; the comments say who
// writes each field. The fields handed to the extension module live in g_run.context, in the
// order the module interface fixes.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "base/run_options.h"


// Setup context: 16 fields of 32 bits, in this order (the extension module reads them).
struct SetupContext {
  HINSTANCE instance;          // 0
  HWND main_window;            // 4  (0 when there is none)
  HWND frame_dialog;           // 8  (0 when there is none)
  uint32_t reserved;           // 12 always 0
  uint32_t module_data_length; // 16
  uint8_t* module_data;        // 20 (0 when there is none)
  uint32_t data_set_count;     // 24
  int32_t current_data_set;    // 28 (-1 until the reader selects one)
  char* install_folder;        // 32 (260 bytes)
  char* error_file_name;       // 36 (260 bytes)
  uint32_t forced_page_set;    // 40 non-zero when a forced page type is set
  uint32_t restart_needed;     // 44 (16: the user chose to restart now)
  uint32_t silent_mode;        // 48
  uint32_t error_state;        // 52 0 or a group-7 message number
  uint32_t last_copy_error;    // 56 system error code of the last failed file copy
  char* source_path;           // 60 (260 bytes)
};
static_assert(sizeof(SetupContext) == 64, "the extension module reads 16 fields of 32 bits");

// Navigation results: what ended the current page of the wizard. The engine and the readers
// look at it to see whether the user is leaving; a disk request the user gave up sets Exit.
enum NavigationResult { NAV_NONE = 0, NAV_NEXT = 1, NAV_EXIT = 2, NAV_BACK = 1045 };

struct RunState {
  SetupContext context;
  CommandOptions options;
  int screen_width, screen_height;
  char* archive_path;        // 260: copy of the source path; volume extensions replace its own
  char* target_path;         // 520: shared result buffer of path operations
  char* temp_name;           // 260: temporary names and the relaunch command line
  char* uninstaller_path;    // 260
  char* uninstaller_folder;  // 260
  uint32_t cancelled;        // the user left early or gave up a disk request
  uint16_t forced_page_type; // 0xFFFF = none
  uint32_t launch_at_exit;   // starts as 1; option N clears it
  uint32_t nt_line, nt4, newer_nt;
  uint32_t system_version_bit;
  HMODULE rich_text_library;
  uint32_t rich_text_2;
  uint32_t program_path_hash;
  const uint8_t* screen_saver_record;  // file-list record of an installed screen saver, or 0
  HMODULE uxtheme;
  FARPROC set_theme_app_properties;
  HMODULE module_library;    // the loaded extension module, or 0
  char* module_path;         // 260: its temporary file, or 0 when none was created
  int navigation_result;     // NAV_*: 0 until a decision is taken (written by the wizard's pages)
};

extern RunState g_run;
