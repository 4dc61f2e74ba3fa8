// The extension module: the DLL image of the archive's module block, written to a temporary
// file, loaded, and offered operations by ordinal with the setup context. Owns
// g_run.module_library and g_run.module_path; frees g_archive.module once it is written.
#include "frame/extension_module.h"
#include "base/run_state.h"
#include "archive/archive_state.h"
#include "base/file_io.h"

// An export of the module: (setup context, argument), standard calling convention.
typedef uint32_t(WINAPI* ModuleEntry)(SetupContext* context, uint32_t argument);

void load_extension_module() {
  if (!g_archive.module) return;
  HANDLE file = INVALID_HANDLE_VALUE;
  int written = 1;
  if (allocate_zeroed(PATH_SIZE, &g_run.module_path)) {
    file = unique_temp_file(g_run.module_path, "tmp%d.tmp");
    // Without a file the buffer names some other file: forget it so nothing is deleted later.
    if (file == INVALID_HANDLE_VALUE) release(&g_run.module_path);
  }
  if (file != INVALID_HANDLE_VALUE) {
    written = file_write(file, g_archive.module, g_archive.module_length);
    file_close(file);
  }
  release(&g_archive.module);  // the image is not needed again, whatever happened
  g_archive.module_length = 0;
  if (file == INVALID_HANDLE_VALUE || written != 0) return;  // the file is deleted at the end

  HMODULE library = LoadLibraryA(g_run.module_path);
  if ((UINT_PTR)library < 32) return;
  g_run.module_library = library;
  module_call(MOD_LOADED, 0, 1);
}

uint32_t module_call(int ordinal, uint32_t argument, uint32_t fallback) {
  if (!g_run.module_library) return fallback;
  ModuleEntry entry = (ModuleEntry)GetProcAddress(g_run.module_library, MAKEINTRESOURCEA(ordinal));
  if (!entry) return fallback;
  return entry(&g_run.context, argument);
}

void unload_extension_module() {
  if (g_run.module_library) {
    module_call(MOD_UNLOADING, 0, 1);
    FreeLibrary(g_run.module_library);
    g_run.module_library = 0;
  }
  if (g_run.module_path) {
    DeleteFileA(g_run.module_path);
    release(&g_run.module_path);
  }
}
