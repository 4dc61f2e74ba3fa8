// base/ owns what every layer uses: run state, files, texts, records, system, seams.
// The seams: function pointers through which the layers below reach the layers above them (the
// wizard's message pump and progress display, the install engine, the paths, the extension
// module), each set by the layer that owns it. An empty seam does nothing (silent runs have no
// wizard; a setup without an extension module gets the fall-back answer).
#pragma once
#include <stdint.h>

// Operations offered to the extension module, by ordinal.
enum ModuleOperation {
  MOD_LOADED = 1, MOD_UNLOADING = 2, MOD_PREPARE = 3, MOD_FINISHED = 4, MOD_TARGET_PATH = 5,
  MOD_INI_VALUE = 6, MOD_REGISTRY_VALUE = 7, MOD_FILE_PATCH = 8, MOD_VALIDATE_FOLDER = 9
};

// Set by the wizard while its windows exist; the progress sink by its progress page.
struct WizardSeams {
  void (*pump_messages)();                    // processes the pending window messages
  void (*set_busy)(int busy);                 // disables (1) or enables (0) the wizard's buttons
  void (*installation_finished)();            // an installation ended: on to the end page
  void (*show_percentage)(uint32_t percent);
  void (*show_current_file)(const char* path);
  void (*show_downloads_finished)();
};
extern WizardSeams g_wizard_seams;

// Set by the frame at start-up.
struct FrameSeams {
  uint32_t (*call_module)(int ordinal, uint32_t argument, uint32_t fallback);
  void (*unload_module)();                    // unloads the extension module
  void (*initial_folder)(int data_set);       // the initial install folder of a data set
  void (*abort_installation)();               // ends a running installation early
};
extern FrameSeams g_frame_seams;

// The progress of the running installation, remembered whether or not it is shown.
struct Progress {
  uint32_t percentage;   // the last percentage set
};
extern Progress g_progress;

/* Processes the pending window messages (nothing without a wizard). */
void pump_messages();
/* Remembers percent (values above 100 become 100) and hands it to the progress sink. */
void set_percentage(uint32_t percent);
/* Hands path, the file in progress, to the progress sink. */
void show_current_file(const char* path);
/* Tells the progress sink that the downloads are done. */
void show_downloads_finished();
/* The extension module's answer to operation ordinal, or fallback when no module answers. */
uint32_t call_module(int ordinal, uint32_t argument, uint32_t fallback);
