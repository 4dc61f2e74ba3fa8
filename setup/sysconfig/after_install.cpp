// The after-install sequence: settling the pending files, closing the handles of the
// installation, telling the extension module, the system configuration of a successful
// installation, and the move to the end page.
#include "sysconfig/after_install.h"

#include "archive/data_stream.h"
#include "archive/file_io.h"
#include "download/downloads.h"
#include "engine/file_actions.h"
#include "engine/install_state.h"
#include "frame/extension_module.h"
#include "frame/run_state.h"
#include "wizard/wizard.h"

static const int kEndPage = 6;

/* Not written yet: the uninstall data and entry, shortcuts, the stored install folder, INI and
   registry entries, file patches and the programs of the moment after installation. */
void finish_system_configuration() {}

/* An installation that was aborted (the user cancelled, or gave up a disk request) is over
   already: abort_installation closed its handles and rolled its pending files back, and the
   wizard leaves instead of going on to the end page. */
void finish_installation() {
  if (!g_install.running) return;
  if (g_run.context.error_state == 0)
    commit_pending_files();
  else
    roll_back_pending_files();
  file_close(g_stream.archive);
  g_stream.archive = INVALID_HANDLE_VALUE;
  call_module(MOD_FINISHED, g_run.context.error_state, 1);
  close_internet();
  if (g_run.context.error_state == 0) finish_system_configuration();
  if (!g_run.context.forced_page_set) go_to_page_type(kEndPage);
  g_install.running = 0;
}
