// Installing one file of the file list: the temporary file beside the target (created with
// CREATE_NEW, so no existing file is ever written through), its contents from the archive, a
// download, the setup program's folder or a patch, the uninstaller image, the check of size and
// checksum, and the placement under the replacement policy. Also the version and language
// check that preparation runs, and the mapping of extraction results to error states.
#include "engine/extraction.h"

#include <errno.h>
#include <io.h>
#include <string.h>
#include <winver.h>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "archive/data_stream.h"
#include "base/file_io.h"
#include "download/downloads.h"
#include "engine/file_actions.h"
#include "base/file_list.h"
#include "base/in_use.h"
#include "engine/install_driver.h"
#include "engine/install_state.h"
#include "base/message_text.h"
#include "engine/patch.h"
#include "engine/replacement.h"
#include "format/archive_format.h"
#include "base/run_state.h"
#include "base/system_library.h"
#include "paths/paths.h"

static const char kTemporaryExtension[] = ".$$A";
static const unsigned kOlderVersionQuestion = 29, kLanguageQuestion = 30, kDataErrorQuestion = 32;
static const uint32_t kQuestionSize = 2048, kDataErrorSize = 1024;

// ---- Names -----------------------------------------------------------------------------------

int replace_extension(char* path, const char* extension) {
  char* dot = strrchr(path, '.');
  char* slash = strrchr(path, '\\');
  size_t keep = (dot && (!slash || dot > slash)) ? (size_t)(dot - path) : strlen(path);
  size_t n = strlen(extension);
  if (keep + n >= PATH_SIZE) return 0;
  memcpy(path + keep, extension, n + 1);
  return 1;
}

int raise_last_character(char* name) {
  size_t n = strlen(name);
  if (n == 0 || (uint8_t)name[n - 1] == 0xFF) return 0;
  name[n - 1] = (char)((uint8_t)name[n - 1] + 1);
  return 1;
}

static HANDLE create_new(const char* path) {
  return CreateFileA(path, GENERIC_WRITE, 0, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
}

static int already_exists(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

/* Forms the temporary name of the target in the temporary name buffer and creates the file.
   A name that exists already (readable or not) is passed over by raising its last character;
   CREATE_NEW is the test, so no name is looked up twice. Returns the handle, or -1 after
   error 17 (the buffer is then cleared, so the caller removes nothing). */
static HANDLE create_temporary_file() {
  char* name = g_run.temp_name;
  copy_bounded(name, g_run.target_path, PATH_SIZE);
  int formed = replace_extension(name, kTemporaryExtension);
  while (formed) {
    HANDLE file = create_new(name);
    if (file != INVALID_HANDLE_VALUE) return file;
    if (!already_exists(GetLastError())) break;
    formed = raise_last_character(name);
  }
  set_error(ERR_CREATE, name[0] ? name : g_run.target_path);
  name[0] = 0;
  return INVALID_HANDLE_VALUE;
}

// ---- Errors and questions ----------------------------------------------------------------------

void extraction_error(int code, const char* name) {
  if (code == EXTRACT_TOO_LONG) {
    set_error(ERR_DATA, g_run.target_path);
    return;
  }
  uint32_t error;
  switch (code) {
    case EXTRACT_NO_MEMORY: error = ERR_MEMORY; break;
    case EXTRACT_READ_ERROR: error = ERR_READ; break;
    case EXTRACT_WRITE_ERROR: error = ERR_WRITE; break;
    case EXTRACT_DISK_FULL: error = ERR_DISK_FULL; break;
    default: error = ERR_INVALID_DATA; break;
  }
  set_error(error, name);
}

int ask_data_error() {
  if (g_run.options.accept_data_errors) return 1;
  char* message;
  if (allocate(kDataErrorSize, &message)) {
    format_message(message, kDataErrorSize, get_text(fmt::GRP_GENERAL, kDataErrorQuestion), g_run.target_path, 0);
    int answer = show_message(message, MB_YESNO | MB_ICONQUESTION);
    release(&message);
    if (answer == IDYES) return 1;
  }
  set_error(ERR_DATA, g_run.target_path);
  return 0;
}

/* Asks question (group 7) formatted with the target path, No being the default. 1 for Yes. */
static int ask_keep_question(unsigned question, char* buffer) {
  format_message(buffer, kQuestionSize, get_text(fmt::GRP_GENERAL, question), g_run.target_path, 0);
  return show_message(buffer, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

typedef DWORD(APIENTRY* VersionInfoSizeFunction)(LPCSTR, LPDWORD);
typedef BOOL(APIENTRY* VersionInfoFunction)(LPCSTR, DWORD, DWORD, LPVOID);
typedef BOOL(APIENTRY* QueryValueFunction)(LPCVOID, LPCSTR, LPVOID*, PUINT);

struct VersionLibrary {
  VersionInfoSizeFunction info_size;
  VersionInfoFunction info;
  QueryValueFunction query;
};

/* version.dll from the system folder, loaded on first use; 0 when it or a function is missing. */
static int version_library(VersionLibrary* v) {
  if (!g_install.version_looked_up) {
    g_install.version_looked_up = 1;
    g_install.version_library = load_system_library("version.dll");
  }
  HMODULE library = g_install.version_library;
  if (!library) return 0;
  v->info_size = (VersionInfoSizeFunction)GetProcAddress(library, "GetFileVersionInfoSizeA");
  v->info = (VersionInfoFunction)GetProcAddress(library, "GetFileVersionInfoA");
  v->query = (QueryValueFunction)GetProcAddress(library, "VerQueryValueA");
  return v->info_size && v->info && v->query;
}

/* Compares the version resource of the existing target with the record. */
static int compare_version_info(const uint8_t* record, const uint8_t* info, const VersionLibrary* v,
                                char* buffer) {
  uint32_t flags = record_flags(record);
  uint32_t version_ms = 0, version_ls = 0, language = 0;
  record_version(record, &version_ms, &version_ls, &language);
  void* value = 0;
  UINT length = 0;
  if ((flags & fmt::FF_VERSION_CHECK) && v->query(info, "\\", &value, &length) && value &&
      length >= sizeof(VS_FIXEDFILEINFO)) {
    const VS_FIXEDFILEINFO* fixed = (const VS_FIXEDFILEINFO*)value;
    int older = fixed->dwFileVersionMS > version_ms ||
                (fixed->dwFileVersionMS == version_ms && fixed->dwFileVersionLS > version_ls);
    if (older) {
      if (!*get_text(fmt::GRP_GENERAL, kOlderVersionQuestion) || g_run.context.silent_mode) return 0;
      if (!ask_keep_question(kOlderVersionQuestion, buffer)) return 0;
    }
  }
  value = 0;
  length = 0;
  if (!g_run.context.silent_mode && (flags & fmt::FF_LANGUAGE_CHECK) &&
      v->query(info, "\\VarFileInfo\\Translation", &value, &length) && value && length >= 4) {
    uint16_t existing = *(const uint16_t*)value;
    if (existing != language && !ask_keep_question(kLanguageQuestion, buffer)) return 0;
  }
  return 1;
}

int version_check(const uint8_t* record) {
  char* buffer;
  if (!allocate(kQuestionSize, &buffer)) return 1;
  int answer = 1;
  VersionLibrary v;
  DWORD ignored = 0;
  DWORD size = version_library(&v) ? v.info_size(g_run.target_path, &ignored) : 0;
  uint8_t* info = 0;
  if (size && allocate(size, &info) && v.info(g_run.target_path, 0, size, info))
    answer = compare_version_info(record, info, &v, buffer);
  release(&info);
  release(&buffer);
  return answer;
}

int copy_from_source(const char* destination, const char* name) {
  char source[PATH_SIZE];
  copy_bounded(source, g_run.context.source_path, PATH_SIZE);
  char* slash = strrchr(source, '\\');
  if (slash)
    slash[1] = 0;
  else
    source[0] = 0;
  int fits = append_bounded(source, name, PATH_SIZE);
  if (fits && CopyFileA(source, destination, FALSE)) {
    if (_access(destination, 2) != 0 && errno == EACCES) {
      DWORD attributes = GetFileAttributesA(destination);
      SetFileAttributesA(destination, attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    return 1;
  }
  g_run.context.last_copy_error = fits ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
  set_error(ERR_COPY, name);
  return 0;
}

// ---- Writing the temporary file ----------------------------------------------------------------

static int cancelled_while_reading() { return g_run.navigation_result == NAV_EXIT; }

/* Extracts stored contents from holder into output; a failure becomes the error state with
   name (unless the user is leaving). Returns 1 on success. */
static int extract(HANDLE output, HANDLE* holder, const uint8_t* record, uint32_t* count,
                   uint32_t* sum, const char* name) {
  int rc = extract_to_file(output, holder, record_stored_size(record), record_file_size(record),
                           count, sum);
  if (cancelled_while_reading()) return 0;
  if (rc != EXTRACT_OK) {
    // A read that ran into a volume which is there but was refused (too short for its size
    // word, or not the file the archive vouches for) names that volume, as a seek into it does.
    if (rc == EXTRACT_READ_ERROR && *holder == INVALID_HANDLE_VALUE &&
        GetFileAttributesA(g_run.archive_path) != INVALID_FILE_ATTRIBUTES)
      name = g_run.archive_path;
    extraction_error(rc, name);
    return 0;
  }
  return 1;
}

static int seek_record(const uint8_t* record) {
  int rc = seek_data((uint32_t)record_data_position(record));
  if (rc) g_run.context.error_state = (uint32_t)rc;
  return rc == 0;
}

static int verified(const uint8_t* record, uint32_t count, uint32_t sum) {
  if (count == record_file_size(record) && sum == record_checksum(record)) return 1;
  return ask_data_error();
}

/* Opens the download of record or positions the archive at its contents. */
static int open_contents(const uint8_t* record, uint32_t* start, uint32_t end, HANDLE* holder,
                         HANDLE* download) {
  if (record_flags(record) & fmt::FF_DOWNLOAD) {
    uint32_t mid = *start + (end - *start) / 2;
    *download = fetch_download(record, *start, mid);
    if (*download == INVALID_HANDLE_VALUE) return 0;
    *start = mid;
    *holder = *download;
    return 1;
  }
  // The seek may move on to a further volume, which replaces the archive handle: take it after.
  if (!seek_record(record)) return 0;
  *holder = g_stream.archive;
  return 1;
}

/* The record at index of a data set's file list, or 0. */
static const uint8_t* base_record(const uint8_t* record) {
  int set = record_base_data_set(record);
  int32_t index = record_base_index(record);
  if (set >= g_archive.data_set_count || index < 0) return 0;
  return file_list_record(g_archive.data_sets[set].file_list, (uint32_t)index);
}

/* A patch record: the base contents into the temporary file, verified, then the patch. */
static int write_patched(const uint8_t* record, HANDLE* output, uint32_t start, uint32_t end) {
  const uint8_t* base = base_record(record);
  const char* name = record_string(record, fmt::FS_STORED_NAME);
  if (!base) {
    set_error(ERR_INVALID_DATA, name);
    return 0;
  }
  if (record_flags(base) & fmt::FF_FROM_SETUP_FOLDER) {
    file_close(*output);
    *output = INVALID_HANDLE_VALUE;
    if (!copy_from_source(g_run.temp_name, name)) return 0;
  } else {
    HANDLE holder, download = INVALID_HANDLE_VALUE;
    if (!open_contents(base, &start, end, &holder, &download)) return 0;
    uint32_t count, sum;
    int ok = extract(*output, &holder, base, &count, &sum, record_string(base, fmt::FS_STORED_NAME));
    file_close(download);
    file_close(*output);
    *output = INVALID_HANDLE_VALUE;
    if (!ok || !verified(base, count, sum)) return 0;
  }
  if (!(record_flags(record) & fmt::FF_DOWNLOAD) && !seek_record(record)) return 0;
  return apply_patch(record, g_run.temp_name, start, end);
}

/* The uninstaller record: the uninstaller image, then the record's own stored contents. */
static int write_uninstaller(const uint8_t* record, HANDLE output) {
  if (g_archive.uninstaller && g_archive.uninstaller_length) {
    int rc = file_write(output, g_archive.uninstaller, g_archive.uninstaller_length);
    if (rc) {
      DWORD error = GetLastError();
      int full = rc == 3 || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
      set_error(full ? ERR_DISK_FULL : ERR_WRITE, g_run.temp_name);
      return 0;
    }
  }
  if (!seek_record(record)) return 0;
  HANDLE holder = g_stream.archive;
  return extract(output, &holder, record, 0, 0, record_string(record, fmt::FS_STORED_NAME));
}

/* An ordinary record: its stored contents, its file times, the check of size and checksum. */
static int write_contents(const uint8_t* record, HANDLE* output, uint32_t start, uint32_t end) {
  HANDLE holder, download = INVALID_HANDLE_VALUE;
  if (!open_contents(record, &start, end, &holder, &download)) return 0;
  uint32_t count, sum;
  int ok = extract(*output, &holder, record, &count, &sum, record_string(record, fmt::FS_STORED_NAME));
  file_close(download);
  if (ok) set_record_file_times(*output, record);
  file_close(*output);
  *output = INVALID_HANDLE_VALUE;
  return ok && verified(record, count, sum);
}

// ---- Placement ---------------------------------------------------------------------------------

static void set_read_only(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(path, attributes | FILE_ATTRIBUTE_READONLY);
}

/* Puts the verified temporary file in place, or leaves it pending. Returns 1, or 0 after
   error 22. */
static int place(const uint8_t* record, FileState* state) {
  uint32_t flags = record_flags(record), flags2 = record_flags2(record);
  uint32_t folder = record_folder_code(record);
  int busy = g_install.target_in_use;
  if (folder == fmt::FC_FONTS) {
    HANDLE existing = file_open(g_run.target_path, FILE_READ);
    if (existing != INVALID_HANDLE_VALUE) {
      file_close(existing);
      remove_font(g_run.target_path);
      busy = in_use(g_run.target_path);
    }
  }
  if (folder == fmt::FC_SHARED_SYSTEM || (flags & fmt::FF_REGISTER)) {
    if (!allocate(PATH_SIZE, &state->pending)) {
      set_error(ERR_MEMORY, 0);
      return 0;
    }
    copy_bounded(state->pending, g_run.temp_name, PATH_SIZE);
    state->result = RES_PENDING;
    return 1;
  }
  if (busy) {
    char renamed[PATH_SIZE];
    if ((flags2 & fmt::FF2_IN_USE_MASK) == fmt::FF2_IN_USE_RENAME && rename_away(renamed)) {
      replace_file(record, g_run.temp_name);
      // The target was there (it is renamed away now): the file was replaced, not created.
      if (state->result == RES_CREATED) state->result = RES_REPLACED;
    } else if (replace_at_restart(g_run.target_path, g_run.temp_name)) {
      g_run.context.restart_needed = 1;
      state->result = RES_AT_RESTART;
    } else {
      state->result = RES_FAILED;
    }
  } else {
    replace_file(record, g_run.temp_name);
  }
  if (state->result == RES_FAILED) {
    set_error(ERR_ACCESS, g_run.target_path);
    return 0;
  }
  if (flags2 & fmt::FF2_READ_ONLY)
    set_read_only(state->result == RES_AT_RESTART ? g_run.temp_name : g_run.target_path);
  return 1;
}

int writes_in_place(const uint8_t* record) {
  uint32_t flags = record_flags(record), folder = record_folder_code(record);
  if (record_kind(record) & (fmt::FK_PATCH | fmt::FK_UNINSTALLER)) return 0;
  if (flags & (fmt::FF_FROM_SETUP_FOLDER | fmt::FF_REGISTER | fmt::FF_FOLDER)) return 0;
  return folder != fmt::FC_SHARED_SYSTEM && folder != fmt::FC_FONTS;
}

HANDLE create_in_place() {
  HANDLE file = create_new(g_run.target_path);
  if (file == INVALID_HANDLE_VALUE) return file;
  // Named as the temporary file, so that any failure from here on removes it again.
  copy_bounded(g_run.temp_name, g_run.target_path, PATH_SIZE);
  return file;
}

void set_record_file_times(HANDLE file, const uint8_t* record) {
  uint64_t t[3];
  if (!record_file_times(record, t)) return;
  FILETIME times[3];
  for (int i = 0; i < 3; i++) {
    times[i].dwLowDateTime = (DWORD)t[i];
    times[i].dwHighDateTime = (DWORD)(t[i] >> 32);
  }
  SetFileTime(file, &times[0], &times[1], &times[2]);
}

int install_in_place(const uint8_t* record, HANDLE output, uint32_t start, uint32_t end) {
  FileState* state = file_state(record);
  int ok = state && write_contents(record, &output, start, end);
  file_close(output);
  if (!ok) {
    if (!state) set_error(ERR_INVALID_DATA, record_string(record, fmt::FS_STORED_NAME));
    return 0;
  }
  state->result = RES_CREATED;
  if (record_flags2(record) & fmt::FF2_READ_ONLY) set_read_only(g_run.target_path);
  return 1;
}

int install_file(const uint8_t* record, uint32_t start, uint32_t end) {
  FileState* state = file_state(record);
  if (!state) {
    set_error(ERR_INVALID_DATA, record_string(record, fmt::FS_STORED_NAME));
    return 0;
  }
  uint32_t flags = record_flags(record);
  uint16_t kind = record_kind(record);
  HANDLE output = create_temporary_file();
  if (output == INVALID_HANDLE_VALUE) return 0;

  int ok;
  if (flags & fmt::FF_FROM_SETUP_FOLDER) {
    file_close(output);
    output = INVALID_HANDLE_VALUE;
    ok = copy_from_source(g_run.temp_name, record_string(record, fmt::FS_STORED_NAME));
  } else if (kind & fmt::FK_PATCH) {
    ok = write_patched(record, &output, start, end);
  } else if (kind & fmt::FK_UNINSTALLER) {
    ok = write_uninstaller(record, output);
  } else {
    ok = write_contents(record, &output, start, end);
  }
  file_close(output);
  return ok && place(record, state);
}
