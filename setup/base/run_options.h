// base/ owns what every layer uses: run state, files, texts, records, system, seams.
// The parts of the run state that need no system headers: the sizes of its path buffers and
// the options of the command line (so the option parser builds and is fuzzed on its own).
#pragma once
#include <stdint.h>

#define PATH_SIZE 260
#define TARGET_PATH_SIZE 520

// Options of the command line.
struct CommandOptions {
  uint32_t autorun_test;      // A
  uint32_t after_restart_set; // B<n>: data set number n (1-based); 0 = no after-restart run
  uint32_t relaunched_copy;   // DEL: copy in the temporary folder; disk requests on
  uint32_t register_kept;     // F
  uint32_t accept_data_errors;// R
  uint32_t visible;           // V
};
