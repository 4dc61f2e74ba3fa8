// Transfers of one download address into a local file: by copying for "file://" addresses and
// local paths, otherwise through wininet.dll, loaded at run time from the system folder, with
// its root handle kept from the first fetch to the end of the installation.
#include "download/downloads.h"

#include "archive/data_sets.h"
#include "base/file_io.h"
#include "base/run_state.h"
#include "base/system_library.h"
#include "base/seams.h"

InternetState g_internet;

static const uint32_t kChunkSize = 4096;
static const DWORD kOpenTypePreconfig = 0;  // INTERNET_OPEN_TYPE_PRECONFIG

InternetHandle open_internet() {
  if (!g_internet.library && !g_internet.looked_up) {
    g_internet.looked_up = 1;
    HMODULE library = load_system_library("wininet.dll");
    if (library) {
      g_internet.open = (InternetOpenFunction)GetProcAddress(library, "InternetOpenA");
      g_internet.close = (InternetCloseFunction)GetProcAddress(library, "InternetCloseHandle");
      g_internet.open_url = (InternetOpenUrlFunction)GetProcAddress(library, "InternetOpenUrlA");
      g_internet.query = (InternetQueryFunction)GetProcAddress(library, "InternetQueryDataAvailable");
      g_internet.read = (InternetReadFunction)GetProcAddress(library, "InternetReadFile");
      if (g_internet.open && g_internet.close && g_internet.open_url && g_internet.query &&
          g_internet.read)
        g_internet.library = library;
      else
        FreeLibrary(library);
    }
  }
  if (!g_internet.library) return 0;
  if (!g_internet.root_opened) {
    g_internet.root_opened = 1;
    g_internet.root = g_internet.open(get_text(7, 0), kOpenTypePreconfig, 0, 0, 0);
  }
  return g_internet.root;
}

void close_internet() {
  if (g_internet.root && g_internet.close) g_internet.close(g_internet.root);
  if (g_internet.library) FreeLibrary(g_internet.library);
  ZeroMemory(&g_internet, sizeof g_internet);
}

/* The progress of received bytes: start + (end - start) * received / expected, unsigned 32 bit. */
static void show_progress(uint32_t received, uint32_t expected, uint32_t start, uint32_t end) {
  if (start == end || expected == 0) return;
  uint32_t percent = start + (end - start) * received / expected;
  if (percent != g_progress.percentage) set_percentage(percent);
}

/* Reads the opened address into the local file. Returns 1 when the server reported no more
   data without a failure. */
static int receive(InternetHandle url, HANDLE local, uint8_t* buffer, uint32_t expected,
                   uint32_t start, uint32_t end) {
  uint32_t received = 0;
  for (;;) {
    DWORD available = 0;
    if (!g_internet.query(url, &available, 0, 0) || available == 0) {
      set_percentage(end);
      return 1;
    }
    DWORD n = available < kChunkSize ? available : kChunkSize, got = 0;
    if (!g_internet.read(url, buffer, n, &got) || got > n) return 0;
    if (got && file_write(local, buffer, got)) return 0;
    received += got;
    // More than the stored contents can hold: not the file this record names.
    if (received > expected) return 0;
    show_progress(received, expected, start, end);
    pump_messages();
    // A cancel handled meanwhile may have closed the internet library (abort_installation).
    if (g_run.navigation_result != NAV_NONE || !g_internet.library) return 0;
    if (got == 0) {
      set_percentage(end);
      return 1;
    }
  }
}

int transfer(const char* local_path, const char* address, uint32_t expected_size, uint32_t start,
             uint32_t end) {
  if (is_file_address(address) || is_local_path(address)) {
    char source[PATH_SIZE];
    if (!file_address_path(address, source)) return 0;  // a "file://" address without a drive
    return CopyFileA(source, local_path, TRUE) ? 1 : 0;
  }
  InternetHandle root = open_internet();
  if (!root) return 0;
  uint8_t* buffer;
  if (!allocate(kChunkSize, &buffer)) return 0;
  int ok = 0;
  InternetHandle url = g_internet.open_url(root, address, 0, 0, 0, 0);
  if (url) {
    // The download folder is ours and new; CREATE_NEW keeps a file put there meanwhile from
    // being written through.
    HANDLE local = CreateFileA(local_path, GENERIC_WRITE, FILE_SHARE_WRITE, 0, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, 0);
    if (local != INVALID_HANDLE_VALUE) {
      ok = receive(url, local, buffer, expected_size, start, end);
      file_close(local);
    }
    if (g_internet.close) g_internet.close(url);  // not when the library was closed meanwhile
  }
  release(&buffer);
  return ok;
}
