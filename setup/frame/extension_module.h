// The extension module: a DLL from the archive, offered operations by ordinal at fixed points.
#pragma once
#include <stdint.h>

enum ModuleOperation {
  MOD_LOADED = 1, MOD_UNLOADING = 2, MOD_PREPARE = 3, MOD_FINISHED = 4, MOD_TARGET_PATH = 5,
  MOD_INI_VALUE = 6, MOD_REGISTRY_VALUE = 7, MOD_FILE_PATCH = 8, MOD_VALIDATE_FOLDER = 9
};

/* Writes the held module image to a temporary file, loads it and offers operation 1. */
void load_extension_module();
/* The module's answer, or fallback when no module is loaded or it lacks the export. */
uint32_t call_module(int ordinal, uint32_t argument, uint32_t fallback);
/* Offers operation 2, frees the module and deletes its temporary file. */
void unload_extension_module();
