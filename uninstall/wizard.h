// uninstall/ owns the uninstaller: uninstall data, removal, wizard, its own deletion.
// The uninstaller's small wizard, in the look of the setup program: a page that asks, the
// progress page and the result page (with the restart offered when files wait for it).
#pragma once
#include <windows.h>
#include <stdint.h>

struct WizardTexts {
  const uint8_t* texts;  // the 0x1238 body of the last installation, or 0
  uint32_t size;
  const char* product;
};

/* Creates the window and shows the first page. Returns 0 when the window cannot be made. */
int wizard_open(HINSTANCE instance, const WizardTexts* texts);
/* Waits on the first page: 1 when the user chose Remove, 0 when cancelled or closed. */
int wizard_ask();
/* Shows the progress page. */
void wizard_show_progress();
/* Progress: the entry being removed and the steps done; keeps the window alive. */
void wizard_step(const char* path, uint32_t done, uint32_t total);
/* Asks about a file in use: 1 Retry, 0 leave it for the next start of Windows. */
int wizard_ask_in_use(const char* path);
/* Shows the result page and waits for Finish. Returns 1 when the user chose to restart now. */
int wizard_finish(int restart_needed);
/* The formatted text n for messages (owner window, caption). */
HWND wizard_window();
void wizard_text(int n, const char* arg, char* out, uint32_t size);
void wizard_close();
