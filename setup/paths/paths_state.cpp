// The process-wide state of the path operations, with the system's own answers as defaults.
#include "paths/paths_state.h"

#include "paths/paths.h"

PathsState g_paths = {special_folder_path, "Software\\Microsoft\\Windows\\CurrentVersion", 0, 0, 0};
