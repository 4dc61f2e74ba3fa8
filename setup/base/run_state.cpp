// The run state and its error state.
#include "base/run_state.h"

#include "base/error_state.h"
#include "base/path_helpers.h"

RunState g_run;

void set_error(uint32_t code, const char* name) {
  g_run.context.error_state = code;
  if (name && g_run.context.error_file_name)
    copy_bounded(g_run.context.error_file_name, name, PATH_SIZE);
}
