// frame/ owns the entry: start-up, main flow, options, extension module, relaunch, seams.
// Small pure helpers of the main flow, kept apart so they can be tested without a run.
#pragma once
#include <stdint.h>

/* Copies path (at most 259 characters) into root (260 bytes) and, when its second character is
   ':', cuts it after the third ("C:\\"); other paths stay whole. */
void drive_root(const char* path, char* root);
/* 1 when the file list block (u32 count, then records) holds a program to run after the
   restart: run moment 1 or 2 with flags bit 31, or a moment of 3 or more; else 0. Walking stops
   at the first record that does not fit the block. */
int has_after_restart_program(const uint8_t* list, uint32_t length);
