// The relaunch copy: the setup program and its archive blocks without the file data, written to
// "_inst%d.exe" in the temporary folder and started at once with options S and DEL (a setup
// on removable media), or entered in RunOnce as "QVLaunchNNN" for the after-restart run.
#include "frame/relaunch.h"

#include <string.h>

#include "archive/archive_state.h"
#include "archive/container.h"
#include "archive/data_stream.h"
#include "base/file_io.h"
#include "engine/install_state.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "base/run_state.h"
#include "paths/paths.h"

static const char kCopyPattern[] = "_inst%d.exe";
static const char kRunOnceKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
static const char kRunOncePrefix[] = "QVLaunch";
static const uint32_t kRunOnceNames = 100;
static const uint32_t kCommandSize = 2 * PATH_SIZE + 32;

uint32_t relaunch_copy_length(HANDLE source) {
  if (!find_archive(source)) return 0;
  uint32_t size = file_size(source);
  if (size == INVALID_FILE_SIZE) return 0;
  uint32_t position = g_archive.first_block;
  for (;;) {
    if (position > size || size - position < fmt::kBlockHeadSize) return 0;
    uint8_t raw[fmt::kBlockHeadSize];
    if (file_seek_from_start(source, position) != position || file_read(source, raw, sizeof raw)) return 0;
    position += fmt::kBlockHeadSize;
    if (fmt::get_u16(raw + fmt::kHeadId) == fmt::BLK_END) break;
    uint32_t stored = fmt::get_u32(raw + fmt::kHeadStoredSize);
    if (stored > size - position) return 0;
    position += stored;
  }
  // The end head is followed by the volume data size word; the file data starts after it.
  if (size - position < fmt::kVolumeSizeWordSize) return 0;
  return position + fmt::kVolumeSizeWordSize;
}

int append_program_path(char* command, uint32_t size, const char* path) {
  int quoted = strchr(path, ' ') != 0;
  return (!quoted || append_bounded(command, "\"", size)) && append_bounded(command, path, size) &&
         (!quoted || append_bounded(command, "\"", size));
}

/* Copies bytes 0 to length - 1 of source into copy. Returns 1 when the buffer could be had;
   read and write errors show up when the copy runs. */
static int copy_head(HANDLE source, HANDLE copy, uint32_t length) {
  uint8_t* buffer;
  if (!allocate(length, &buffer)) return 0;
  file_seek_from_start(source, 0);
  file_read(source, buffer, length);
  file_write(copy, buffer, length);
  release(&buffer);
  return 1;
}

/* Enters command under the first free RunOnce name; the name counter is shared with the
   registrations deferred to the restart. */
static void schedule_at_restart(const char* command) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, 0, 0, KEY_ALL_ACCESS, 0, &key, 0) != ERROR_SUCCESS &&
      RegCreateKeyA(HKEY_CURRENT_USER, kRunOnceKey, &key) != ERROR_SUCCESS)
    return;
  while (g_install.run_once_counter < kRunOnceNames) {
    char name[32];
    wsprintfA(name, "%s%3.3d", kRunOncePrefix, (int)g_install.run_once_counter);
    g_install.run_once_counter++;
    if (RegQueryValueExA(key, name, 0, 0, 0, 0) == ERROR_SUCCESS) continue;
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)command, (DWORD)strlen(command) + 1);
    break;
  }
  RegCloseKey(key);
}

int relaunch_from_copy(int show_command, int after_restart) {
  HANDLE copy = unique_temp_file(g_run.temp_name, kCopyPattern);
  if (copy == INVALID_HANDLE_VALUE) return 0;
  HANDLE source = file_open(g_run.context.source_path, FILE_READ);
  uint32_t length = 0;
  if (source != INVALID_HANDLE_VALUE) {
    if (after_restart)
      length = g_stream.data_area_position ? g_stream.data_area_position + fmt::kVolumeSizeWordSize : 0;
    else
      length = relaunch_copy_length(source);
  }
  int copied = length != 0 && copy_head(source, copy, length);
  if (source != INVALID_HANDLE_VALUE) file_close(source);
  file_close(copy);
  if (!after_restart && g_archive.search_buffer && !g_archive.header) {
    release(&g_archive.search_buffer);  // the archive is not read in this process
    g_archive.search_buffer_size = 0;
  }
  if (!copied) {
    DeleteFileA(g_run.temp_name);
    return 0;
  }

  // The copy's path is quoted when it holds a space, so Windows runs exactly that file.
  char command[kCommandSize];
  command[0] = 0;
  int fits = append_program_path(command, kCommandSize, g_run.temp_name);
  if (!after_restart) {
    fits = fits && append_bounded(command, " /S\"", kCommandSize) &&
           append_bounded(command, g_run.context.source_path, kCommandSize) &&
           append_bounded(command, "\" /DEL", kCommandSize);
    int started = fits && WinExec(command, (UINT)show_command) > 31;
    if (!started) DeleteFileA(g_run.temp_name);
    return started ? 1 : 0;
  }
  char options[32];
  wsprintfA(options, " /B%d /DEL", g_run.context.current_data_set + 1);
  fits = fits && append_bounded(command, options, kCommandSize) &&
         (g_run.launch_at_exit || append_bounded(command, " /N", kCommandSize));
  if (fits) schedule_at_restart(command);
  return 1;
}
