// archive/ owns the setup archive: blocks, header, data sets, texts, file-data streams.
// Data sets, their string tables and the choice of the current one.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "archive/data_set_record.h"

/* The MessageBoxA used by show_message; unit tests put a recorder here. */
typedef int(WINAPI* MessageBoxFunction)(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
extern MessageBoxFunction g_message_box;


/* The text group/number of the current data set, or "" (never null). */
const char* get_text(int group, unsigned number);
/* MessageBoxA owned by the frame dialog (else the main window; none when silent), caption 7/0.
   Returns the button pressed. */
int show_message(const char* text, unsigned style);
/* Asks 7/first (empty counts as Yes); then shows 7/second when given and not empty.
   Returns 1 for Yes, 0 for any other answer. */
int ask_yes_no(int first, int second);

/* The first data set whose language list holds language (0 when none does); every display
   name that carries a list loses it. */
int choose_data_set_for_language(uint16_t language);
/* choose_data_set_for_language with the user's default language. */
int choose_data_set_by_language();
/* Makes the data set index current, keeping each data set's own install folder. An index
   outside the loaded data sets changes nothing. */
void switch_data_set(int index);
