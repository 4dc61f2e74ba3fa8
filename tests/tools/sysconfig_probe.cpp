// Runs the system-configuration steps of the setup program on a setup file, in a process of its
// own, for end-to-end tests while the finishing sequence does not call them yet:
//   sysconfig_probe <setup file> <install folder> <step>...
// Steps, in the order given:
//   registry | ini | patches     the data set's registry entries, INI entries, file patches
//   shortcuts:<log path>         the shortcuts; their block goes to a new file at log path
//                                ("-" for none)
//   run:<moment>                 the marked files of moment 1..4, normal pass
//   temp:<folder>                makes folder the temporary folder of this process (TMP, TEMP)
//   restart-copy                 writes the relaunch copy for the after-restart run and its
//                                RunOnce entry; prints "relaunch=<result>|copy=<path>"
//   link:<path>                  prints "target=..|arguments=..|folder=..|icon=..,<index>|
//                                show=<n>" of a shell link read back through the link object
// Prints "read=<0|1>" after reading the archive and one line per step. Exit code 0, 2 usage,
// 3 the archive could not be read.
#include <windows.h>
#include <objidl.h>
#include <shlobj.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>

#include "archive/container.h"
#include "frame/relaunch.h"
#include "base/run_state.h"
#include "frame/startup.h"
#include "sysconfig/file_patches.h"
#include "sysconfig/ini_entries.h"
#include "sysconfig/registry_entries.h"
#include "sysconfig/run_programs.h"
#include "sysconfig/shortcuts.h"

static const GUID kShellLinkClass = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const GUID kShellLinkInterface = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const GUID kPersistFileInterface = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

/* Wine's link object does not give the show command back after loading, so it is read from
   the link file's header (offset 60). */
static int show_command_of(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return -1;
  unsigned char head[64];
  int show = -1;
  if (fread(head, 1, sizeof head, f) == sizeof head) show = head[60] | head[61] << 8;
  fclose(f);
  return show;
}

static void print_link(const char* path) {
  IShellLinkA* link = 0;
  if (FAILED(CoCreateInstance(kShellLinkClass, 0, CLSCTX_INPROC_SERVER, kShellLinkInterface, (void**)&link))) {
    printf("link=none\n");
    return;
  }
  IPersistFile* file = 0;
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
  if (SUCCEEDED(link->QueryInterface(kPersistFileInterface, (void**)&file)) && SUCCEEDED(file->Load(wide, STGM_READ))) {
    char target[MAX_PATH] = "", arguments[MAX_PATH] = "", folder[MAX_PATH] = "", icon[MAX_PATH] = "";
    int index = 0;
    link->GetPath(target, MAX_PATH, 0, SLGP_RAWPATH);
    link->GetArguments(arguments, MAX_PATH);
    link->GetWorkingDirectory(folder, MAX_PATH);
    link->GetIconLocation(icon, MAX_PATH, &index);
    printf("target=%s|arguments=%s|folder=%s|icon=%s,%d|show=%d\n", target, arguments, folder, icon, index,
           show_command_of(path));
  } else {
    printf("link=none\n");
  }
  if (file) file->Release();
  link->Release();
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (!startup(GetModuleHandleA(0))) return 3;
  lstrcpynA(g_run.context.source_path, argv[1], PATH_SIZE);
  int read = read_archive();
  printf("read=%d\n", read);
  if (!read) {
    release_archive();
    shutdown();
    return 3;
  }
  lstrcpynA(g_run.context.install_folder, argv[2], PATH_SIZE);
  for (int i = 3; i < argc; i++) {
    const char* step = argv[i];
    if (strcmp(step, "registry") == 0) {
      apply_registry_entries();
    } else if (strcmp(step, "ini") == 0) {
      apply_ini_entries();
    } else if (strcmp(step, "patches") == 0) {
      apply_file_patches();
    } else if (strncmp(step, "shortcuts:", 10) == 0) {
      HANDLE log = INVALID_HANDLE_VALUE;
      if (strcmp(step + 10, "-") != 0)
        log = CreateFileA(step + 10, GENERIC_READ | GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
      create_shortcuts(log);
      if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
    } else if (strncmp(step, "run:", 4) == 0) {
      run_marked_files(atoi(step + 4), RUN_ALL_KINDS, RUN_PASS_NORMAL);
    } else if (strncmp(step, "temp:", 5) == 0) {
      SetEnvironmentVariableA("TMP", step + 5);
      SetEnvironmentVariableA("TEMP", step + 5);
    } else if (strcmp(step, "restart-copy") == 0) {
      int result = relaunch_from_copy(SW_SHOWNORMAL, 1);
      printf("relaunch=%d|copy=%s\n", result, g_run.temp_name);
      continue;
    } else if (strncmp(step, "link:", 5) == 0) {
      print_link(step + 5);
      continue;
    } else {
      printf("unknown=%s\n", step);
      continue;
    }
    printf("done=%s\n", step);
  }
  fflush(stdout);
  release_archive();
  shutdown();
  return 0;
}
