// The initial installation folder of a data set, computed while the archive is read. For now
// the data set's default-folder text is taken as it is.
#include "archive/default_folder.h"

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "frame/run_state.h"

void default_install_folder(int index) {
  const char* text = data_set_text(g_archive.data_sets[index].record, fmt::DS_DEFAULT_FOLDER);
  lstrcpynA(g_run.context.install_folder, text ? text : "", PATH_SIZE);
}
