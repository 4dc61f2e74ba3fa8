// Fetches the downloads of a setup file with the setup program's own code, in a process of its
// own, for end-to-end tests against a real HTTP server.
//   download_probe <setup file>
// For every record of the current data set marked for download, twice (the second request must
// be served from the fetched file), one line:
//   fetch <number> ok=<0|1> size=<bytes> error=<error state> name=<error file name>
// then, after the folder is removed:
//   folder=<the download folder> removed=<0|1>
#include <windows.h>
#include <stdio.h>

#include "archive/archive_state.h"
#include "archive/container.h"
#include "base/file_io.h"
#include "download/download_folder.h"
#include "download/downloads.h"
#include "base/file_list.h"
#include "format/archive_format.h"
#include "base/run_state.h"
#include "frame/startup.h"
#include "paths/paths.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!startup(GetModuleHandleA(0))) return 3;
  lstrcpynA(g_run.context.source_path, argv[1], PATH_SIZE);
  if (!read_archive()) return 4;
  for (int pass = 0; pass < 2; pass++) {
    const uint8_t* record = g_current.first_file;
    for (uint32_t i = 0; i < g_current.file_count; i++, record = next_record(record)) {
      if (!(record_flags(record) & fmt::FF_DOWNLOAD)) continue;
      g_run.context.error_state = 0;
      g_run.context.error_file_name[0] = 0;
      HANDLE file = fetch_download(record, 0, 100);
      uint32_t size = file == INVALID_HANDLE_VALUE ? 0 : file_size(file);
      printf("fetch %d ok=%d size=%u error=%u name=%s\n", (int)record_data_position(record),
             file != INVALID_HANDLE_VALUE, (unsigned)size, (unsigned)g_run.context.error_state,
             g_run.context.error_file_name);
      file_close(file);
    }
  }
  close_internet();
  char folder[PATH_SIZE] = "";
  if (g_download_folder) lstrcpynA(folder, g_download_folder, PATH_SIZE);
  remove_download_folder();
  printf("folder=%s removed=%d\n", folder, folder[0] && GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES);
  fflush(stdout);
  release_archive();
  return 0;
}
