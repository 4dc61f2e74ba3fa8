// paths/ owns directory macros, text expansion, target paths, initial install folders.
// The initial installation folder of each data set.
#pragma once

/* Computes the initial install folder of data set index into g_run.context.install_folder:
   the default folder text, or the folder an earlier installation left in the registry or an
   INI file (or its parent), expanded. The previous content takes part when the data set has
   no default folder text. Uses g_run.temp_name as working text and may change the process's
   current directory. No result. */
void default_install_folder(int index);

/* Rewrites an existing path (260 bytes) in place so that every component is spelled as on
   disk; leaves it unchanged when a component cannot be found, and leaves UNC paths alone. */
void normalize_path_case(char* path);
