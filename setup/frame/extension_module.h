// frame/ owns the entry: start-up, main flow, options, extension module, relaunch, seams.
// The extension module: a DLL from the archive, offered operations by ordinal at fixed points.
#pragma once
#include <stdint.h>

#include "base/seams.h"

/* Writes the held module image to a temporary file, loads it and offers operation 1. */
void load_extension_module();
/* The module's answer, or fallback when no module is loaded or it lacks the export. The layers
   below reach it as call_module (base/seams.h). */
uint32_t module_call(int ordinal, uint32_t argument, uint32_t fallback);
/* Offers operation 2, frees the module and deletes its temporary file. */
void unload_extension_module();
