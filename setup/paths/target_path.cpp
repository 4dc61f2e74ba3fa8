// Target paths: not written yet, so every record is skipped (an empty target path).
#include "paths/target_path.h"
#include "frame/run_state.h"

void target_path(const uint8_t* record, int* in_use_out) {
  if (g_run.target_path) g_run.target_path[0] = 0;
  if (in_use_out) *in_use_out = 0;
}
