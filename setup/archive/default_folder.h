// The initial installation folder of each data set.
#pragma once

/* Computes the initial install folder of data set index into g_run.context.install_folder. */
void default_install_folder(int index);
