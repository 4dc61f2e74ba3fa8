// The uninstaller's main flow.
#include "uninstall/main_flow.h"

#include <string.h>

#include "format/archive_format.h"
#include "base/run_state.h"
#include "base/system_restart.h"
#include "uninstall/command_line.h"
#include "uninstall/removal.h"
#include "uninstall/self_delete.h"
#include "uninstall/texts.h"
#include "uninstall/uninstall_data.h"
#include "uninstall/wizard.h"

static const uint32_t kMaxOwnFile = 256u << 20;  // far above any uninstaller with its data

static int on_nt_line() {
  OSVERSIONINFOA v;
  memset(&v, 0, sizeof v);
  v.dwOSVersionInfoSize = sizeof v;
  return GetVersionExA(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

/* The whole of the program's own file into *out (freed by the caller). 0 when it cannot be
   read or is larger than any uninstaller. */
static uint32_t read_own_file(const char* path, uint8_t** out) {
  *out = 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0, size = GetFileSize(file, &high), got = 0;
  uint8_t* bytes = 0;
  if (high == 0 && size != INVALID_FILE_SIZE && size <= kMaxOwnFile)
    bytes = (uint8_t*)HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
  if (bytes && (!ReadFile(file, bytes, size, &got, 0) || got != size)) {
    HeapFree(GetProcessHeap(), 0, bytes);
    bytes = 0;
  }
  CloseHandle(file);
  *out = bytes;
  return bytes ? size : 0;
}

/* The first page's question in a message box, for when the window cannot be made. */
static int ask_without_window(const WizardTexts* texts) {
  char text[1024], caption[1024];
  format_uninstaller_text(text, sizeof text, uninstaller_text(texts->texts, texts->size, fmt::UT_ASK_TEXT),
                          texts->product);
  format_uninstaller_text(caption, sizeof caption, uninstaller_text(texts->texts, texts->size, fmt::UT_CAPTION),
                          texts->product);
  return MessageBoxA(0, text, caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

int run_uninstaller(HINSTANCE instance, const char* command_line) {
  UninstallOptions options = parse_uninstall_options(command_line);
  int nt_line = on_nt_line();
  g_run.nt_line = (uint32_t)nt_line;  // the line replace_at_restart schedules for

  char self[MAX_PATH], folder[MAX_PATH];
  DWORD n = GetModuleFileNameA(0, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return UX_DAMAGED;
  lstrcpynA(folder, self, MAX_PATH);
  char* last = strrchr(folder, '\\');
  if (!last) return UX_DAMAGED;
  *last = 0;

  uint8_t* file;
  uint32_t size = read_own_file(self, &file);
  uint32_t image = file ? program_image_end(file, size) : 0;
  uint32_t installations = 0;
  int check = image ? check_uninstall_data(file + image, size - image, folder, &installations) : UD_NOT_A_PROGRAM;
  const uint8_t* data = file ? file + image : 0;

  // The texts of the last installation (the most recent setup's language).
  UninstallInstallation last_installed;
  WizardTexts texts = {0, 0, ""};
  if (check == UD_OK && find_installation(data, size - image, installations - 1, &last_installed)) {
    texts.texts = last_installed.texts;
    texts.size = last_installed.texts_size;
    const char* product = uninstaller_text(texts.texts, texts.size, fmt::UT_PRODUCT);
    texts.product = product[0] ? product : "the program";
  }

  int code = UX_REMOVED;
  if (check != UD_OK) {
    if (!options.silent) {
      char text[1024], caption[1024];
      format_uninstaller_text(text, sizeof text, uninstaller_text(0, 0, fmt::UT_DAMAGED), "");
      lstrcpynA(caption, "Uninstall", sizeof caption);  // the product is not known
      MessageBoxA(0, text, caption, MB_OK | MB_ICONERROR);
    }
    code = UX_DAMAGED;
  } else {
    Removal r;
    memset(&r, 0, sizeof r);
    r.data = data;
    r.size = size - image;
    r.installations = installations;
    r.folder = folder;
    r.self = self;
    r.silent = options.silent;
    r.nt_line = nt_line;
    int wizard = !options.silent && wizard_open(instance, &texts);
    int go = wizard ? wizard_ask() : options.silent || ask_without_window(&texts);
    if (!go) {
      code = UX_CANCELLED;
    } else {
      if (wizard) {
        wizard_show_progress();
        r.ask_in_use = wizard_ask_in_use;
        r.on_step = wizard_step;
      }
      remove_installations(&r);
      code = r.restart_needed ? UX_RESTART : UX_REMOVED;
    }
    int restart_now = wizard && go && wizard_finish(r.restart_needed);
    if (wizard) wizard_close();
    if (go && !options.keep_self) {
      // The program's folder goes with it when it is empty then; on the NT line a folder that
      // still holds a file waiting for the restart is deleted after that file.
      if (r.restart_needed && nt_line) MoveFileExA(folder, 0, MOVEFILE_DELAY_UNTIL_REBOOT);
      start_self_delete(self, folder);
    }
    if (restart_now) restart_windows();
  }
  if (file) HeapFree(GetProcessHeap(), 0, file);
  return code;
}
