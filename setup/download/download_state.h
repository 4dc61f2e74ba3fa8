// download/ owns stored contents fetched at install time and their verification.
// The state of the download subsystem: the download list built by preparation, the private
// temporary folder of fetched files, and the internet library with its root handle.
#pragma once
#include <windows.h>
#include <stdint.h>

struct DownloadList {
  const uint8_t** entries;  // room for 2 x records + 2; ended by an empty entry once rewound
  uint32_t capacity;
  uint32_t cursor;          // next free entry while building, next to fetch afterwards
  uint32_t total, done;     // stored bytes of all entries, and of those fetched so far
};
extern DownloadList g_downloads;

typedef void* InternetHandle;
typedef InternetHandle(WINAPI* InternetOpenFunction)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
typedef BOOL(WINAPI* InternetCloseFunction)(InternetHandle);
typedef InternetHandle(WINAPI* InternetOpenUrlFunction)(InternetHandle, LPCSTR, LPCSTR, DWORD,
                                                        DWORD, DWORD_PTR);
typedef BOOL(WINAPI* InternetQueryFunction)(InternetHandle, LPDWORD, DWORD, DWORD_PTR);
typedef BOOL(WINAPI* InternetReadFunction)(InternetHandle, LPVOID, DWORD, LPDWORD);

struct InternetState {
  HMODULE library;          // wininet.dll from the system folder, or 0
  int looked_up;            // the library was tried (it is not tried again while loaded)
  InternetOpenFunction open;
  InternetCloseFunction close;
  InternetOpenUrlFunction open_url;
  InternetQueryFunction query;
  InternetReadFunction read;
  InternetHandle root;      // the root handle, or 0
  int root_opened;          // InternetOpenA was called (its answer is kept, also 0)
};
extern InternetState g_internet;

/* The temporary download folder (260 bytes), allocated and created on the first fetch; 0
   until then and after remove_download_folder. */
extern char* g_download_folder;
