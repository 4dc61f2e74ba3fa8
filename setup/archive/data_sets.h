// Data sets, their string tables and the choice of the current one.
#pragma once
#include <stdint.h>

/* The text group/number of the current data set, or "" (never null). */
const char* get_text(int group, unsigned number);
/* MessageBoxA owned by the frame dialog (else the main window; none when silent), caption 7/0. */
int show_message(const char* text, unsigned style);
/* Asks 7/first (empty counts as Yes); then shows 7/second when given. Returns 1 for Yes. */
int ask_yes_no(int first, int second);
/* The data set to start with, by the user's language (0 when none matches). */
int choose_data_set_by_language();
/* Makes the data set index current, keeping each data set's own install folder. */
void switch_data_set(int index);
