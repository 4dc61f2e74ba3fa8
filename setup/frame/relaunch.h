// frame/ owns the entry: start-up, main flow, options, extension module, relaunch, seams.
// The relaunch copy: a copy of the setup program without its file data, started from the
// temporary folder at once (removable media) or at the next start of Windows.
#pragma once
#include <windows.h>
#include <stdint.h>

/* Writes the relaunch copy "_inst%d.exe" into the temporary folder. Immediate: starts it with
   show_command and the options S (this setup file) and DEL. After restart: enters it with
   /B<data set number> /DEL (and /N without launch-at-exit) under RunOnce. Returns 1 when the
   copy was started (immediate) or written (after_restart, also when no RunOnce name could be
   had), 0 otherwise (the copy is then removed). */
int relaunch_from_copy(int show_command, int after_restart);
/* The length of the relaunch copy of the setup file source: up to and with the volume data size
   word after the end head (the first byte of file data). 0 when no archive is found or a block
   head lies outside the file. */
uint32_t relaunch_copy_length(HANDLE source);
/* Appends path to command (size bytes), in double quotes when it holds a space. Returns 1 when
   it fit. Pure. */
int append_program_path(char* command, uint32_t size, const char* path);
