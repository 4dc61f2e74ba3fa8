// Where the program takes DLLs from: the search limited to the system folder at start, system
// DLLs by their full path in the system folder, the common controls, and components.
#include "base/system_library.h"
#include <string.h>

typedef BOOL(WINAPI* SetDefaultDllDirectoriesFunction)(DWORD);
typedef BOOL(WINAPI* SetDllDirectoryFunction)(LPCSTR);
typedef BOOL(WINAPI* FindActCtxSectionStringFunction)(DWORD, const GUID*, ULONG, LPCSTR,
                                                       PACTCTX_SECTION_KEYED_DATA);

static const char kCommonControls[] = "comctl32.dll";

// 1 once SetDefaultDllDirectories has limited every search to the system folder.
static int g_system_folder_only;

static FARPROC kernel_function(const char* name) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  return kernel ? GetProcAddress(kernel, name) : 0;
}

void restrict_dll_search() {
  SetDefaultDllDirectoriesFunction set_default =
      (SetDefaultDllDirectoriesFunction)kernel_function("SetDefaultDllDirectories");
  if (set_default && set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    g_system_folder_only = 1;
    return;
  }
  SetDllDirectoryFunction set_directory = (SetDllDirectoryFunction)kernel_function("SetDllDirectoryA");
  if (set_directory) set_directory("");
}

HMODULE load_system_library(const char* name) {
  char path[MAX_PATH];
  UINT n = GetSystemDirectoryA(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 0;
  if (path[n - 1] != '\\') path[n++] = '\\';
  size_t name_length = strlen(name);
  if (n + name_length >= MAX_PATH) return 0;
  memcpy(path + n, name, name_length + 1);
  return LoadLibraryA(path);
}

/* 1 when the process's activation context redirects name into the side-by-side store: then a
   bare name is never looked for beside the program. */
static int redirected_side_by_side(const char* name) {
  FindActCtxSectionStringFunction find =
      (FindActCtxSectionStringFunction)kernel_function("FindActCtxSectionStringA");
  if (!find) return 0;
  ACTCTX_SECTION_KEYED_DATA data;
  memset(&data, 0, sizeof data);
  data.cbSize = sizeof data;
  return find(0, 0, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, name, &data) != 0;
}

HMODULE load_common_controls() {
  if (g_system_folder_only || redirected_side_by_side(kCommonControls)) return LoadLibraryA(kCommonControls);
  return load_system_library(kCommonControls);
}

HMODULE load_component(const char* path) {
  if (g_system_folder_only)
    return LoadLibraryExA(path, 0, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  return LoadLibraryExA(path, 0, LOAD_WITH_ALTERED_SEARCH_PATH);
}
