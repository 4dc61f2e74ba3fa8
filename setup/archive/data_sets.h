// archive/ owns the setup archive: blocks, header, data sets, texts, file-data streams.
// Data sets, their string tables and the choice of the current one.
#pragma once
#include <windows.h>
#include <stdint.h>

/* The MessageBoxA used by show_message; unit tests put a recorder here. */
typedef int(WINAPI* MessageBoxFunction)(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
extern MessageBoxFunction g_message_box;

/* Checks a data set record (block 0x143e) against its length and turns its text fields and
   string-group offsets into addresses. Returns 0, or 31 when the record is shorter than its
   fixed part, an offset points outside the block or into its fixed part, a text has no NUL
   inside the block or a string group's texts do not fit into the block. */
int load_data_set_record(uint8_t* record, uint32_t length);
/* The converted text field of a data set record (DS_PRODUCT_NAME, ...), or 0 for none. */
const char* data_set_text(const uint8_t* record, uint32_t field);

/* The text group/number of the current data set, or "" (never null). */
const char* get_text(int group, unsigned number);
/* MessageBoxA owned by the frame dialog (else the main window; none when silent), caption 7/0.
   Returns the button pressed. */
int show_message(const char* text, unsigned style);
/* Asks 7/first (empty counts as Yes); then shows 7/second when given and not empty.
   Returns 1 for Yes, 0 for any other answer. */
int ask_yes_no(int first, int second);

/* A display name's language list: returns 1 when name begins with "#Lang=" (any letter case)
   and its list holds language; *label (when given) receives the text to show: the part after
   the list's closing '#', or name itself when there is no list or no closing '#'. Pure. */
int match_language_list(const char* name, uint16_t language, const char** label);
/* The first data set whose language list holds language (0 when none does); every display
   name that carries a list loses it. */
int choose_data_set_for_language(uint16_t language);
/* choose_data_set_for_language with the user's default language. */
int choose_data_set_by_language();
/* Makes the data set index current, keeping each data set's own install folder. An index
   outside the loaded data sets changes nothing. */
void switch_data_set(int index);
