// The deletion of the uninstaller's file after it ends, through a command script.
#include "uninstall/self_delete.h"

#include <windows.h>
#include <string.h>

#include "base/file_io.h"

// Builds a batch script that deletes the program once it has ended, and starts it hidden.
// start_self_delete creates the temporary file first, because the script must name itself;
// self_delete_script then composes the text through put, and the processor found by
// command_processor runs it. A failure after the file exists deletes the script and returns 0.
static const uint32_t kScriptSize = 4096;
static const int kTries = 20000;  // about a few seconds of a waiting command processor

/* Appends text to out, doubling each '%' when escape is set. */
static int put(char* out, uint32_t size, uint32_t* n, const char* text, int escape) {
  for (const char* p = text; *p; p++) {
    // A quote would end the quoted path early in the script. The fixed parts pass escape 0, so
    // their own quotes go through.
    if (escape && *p == '"') return 0;
    int twice = escape && *p == '%';
    // Keeps room for the NUL: with size 4 and n 2 a plain character fits, but a doubled '%' does
    // not.
    if (*n + 1 + twice >= size) return 0;
    out[(*n)++] = *p;
    if (twice) out[(*n)++] = '%';
  }
  out[*n] = 0;
  return 1;
}

uint32_t self_delete_script(char* out, uint32_t size, const char* program, const char* folder,
                            const char* script) {
  char tries[16];
  wsprintfA(tries, "%d", kTries);
  uint32_t n = 0;
  int ok = put(out, size, &n, "@echo off\r\nset n=0\r\n:again\r\ndel \"", 0) && put(out, size, &n, program, 1) &&
           put(out, size, &n, "\" >nul 2>nul\r\nif not exist \"", 0) && put(out, size, &n, program, 1) &&
           put(out, size, &n, "\" goto gone\r\nset /a n=n+1\r\nif %n% lss ", 0) && put(out, size, &n, tries, 0) &&
           put(out, size, &n, " goto again\r\n:gone\r\nrmdir \"", 0) && put(out, size, &n, folder, 1) &&
           put(out, size, &n, "\" >nul 2>nul\r\ndel \"", 0) && put(out, size, &n, script, 1) &&
           put(out, size, &n, "\"\r\n", 0);
  return ok ? n : 0;
}

/* The command processor: cmd.exe of the system folder, else COMMAND.COM of the Windows one. */
static int command_processor(char* path) {
  UINT n = GetSystemDirectoryA(path, MAX_PATH);
  // "\cmd.exe" takes 8 characters and its NUL one more, hence 9; "\COMMAND.COM" below needs 13 in
  // the same way.
  if (n && n < MAX_PATH - 9) {
    lstrcatA(path, "\\cmd.exe");
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return 1;
  }
  n = GetWindowsDirectoryA(path, MAX_PATH);
  if (!n || n >= MAX_PATH - 13) return 0;
  lstrcatA(path, "\\COMMAND.COM");
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int start_self_delete(const char* program, const char* folder) {
  char script_path[MAX_PATH], processor[MAX_PATH], command[3 * MAX_PATH];
  HANDLE file = unique_temp_file(script_path, "uninst%d.bat");
  if (file == INVALID_HANDLE_VALUE) return 0;
  char* text = (char*)HeapAlloc(GetProcessHeap(), 0, kScriptSize);
  uint32_t n = text ? self_delete_script(text, kScriptSize, program, folder, script_path) : 0;
  int written = n && file_write(file, text, n) == 0;
  file_close(file);
  if (text) HeapFree(GetProcessHeap(), 0, text);
  if (!written || !command_processor(processor) || strchr(script_path, '"')) {
    DeleteFileA(script_path);
    return 0;
  }
  wsprintfA(command, "\"%s\" /c \"%s\"", processor, script_path);
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process;
  char temp[MAX_PATH];
  DWORD t = GetTempPathA(MAX_PATH, temp);
  // The temporary folder becomes the working folder, because a process whose current folder is the
  // uninstaller's would keep rmdir from removing it.
  if (!CreateProcessA(processor, command, 0, 0, FALSE, CREATE_NO_WINDOW | IDLE_PRIORITY_CLASS, 0,
                      t && t < MAX_PATH ? temp : 0, &startup, &process)) {
    DeleteFileA(script_path);
    return 0;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 1;
}
