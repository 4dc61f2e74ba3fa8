// The install driver: preparation of an installation, the file loop that handles one download
// or one file per step (so the caller can process window messages in between), the one-call
// installation of silent setups and the abort. Owns g_install.
#include "engine/install_driver.h"

#include <stdlib.h>
#include <string.h>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "archive/data_stream.h"
#include "base/error_state.h"
#include "base/file_io.h"
#include "base/missing_folders.h"
#include "archive/setup_header.h"
#include "download/downloads.h"
#include "engine/after_install.h"
#include "engine/extraction.h"
#include "engine/file_actions.h"
#include "base/file_list.h"
#include "base/in_use.h"
#include "engine/install_state.h"
#include "engine/previous_installations.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "format/checksum.h"
#include "base/run_state.h"
#include "base/seams.h"
#include "base/wide_division.h"
#include "paths/paths.h"
#include "engine/folder_checks.h"

InstallState g_install = {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Texts of the progress display (group 5).
static const int GRP_PROGRESS = 5;
static const unsigned kFileLabel = 2;

// ---- Helpers ---------------------------------------------------------------------------------

uint32_t file_step_percentage(int32_t position, uint32_t count) {
  if (count == 0 || position < -1) return 0;
  return (uint32_t)divide_u64(100ull * (uint64_t)(position + 1), count, 0);
}

uint32_t download_percentage(uint32_t done, uint32_t total) {
  if (total == 0) return 0;
  return (uint32_t)((double)done * 100.0 / (double)total);
}

// The folder of the last file placed (see make_target_folders); cleared by prepare_installation.
static char g_last_folder[TARGET_PATH_SIZE];

FileState* file_state(const uint8_t* record) {
  uint32_t low = 0, high = g_install.file_count;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    const uint8_t* at = g_install.files[middle].record;
    if (at == record) return &g_install.files[middle];
    if (at < record)
      low = middle + 1;
    else
      high = middle;
  }
  return 0;
}

void release_installation() {
  roll_back_pending_files();
  release(&g_install.files);
  g_install.file_count = 0;
}

/* One state per record of the current file list, in list order (so file_state can search). */
static int allocate_file_states() {
  release_installation();
  uint32_t count = g_current.file_count;
  if (!allocate_zeroed(sizeof(FileState) * (count ? count : 1), &g_install.files)) return 0;
  const uint8_t* record = g_current.first_file;
  for (uint32_t i = 0; i < count; i++, record = next_record(record)) g_install.files[i].record = record;
  g_install.file_count = count;
  return 1;
}

static void set_result(const uint8_t* record, uint16_t result) {
  FileState* state = file_state(record);
  if (state) state->result = result;
}

static uint16_t result_of(const uint8_t* record) {
  FileState* state = file_state(record);
  return state ? state->result : 0;
}

/* The checksum of the file at the target path when its size equals the record's file size;
   0 when it cannot be opened or its size differs. */
static uint32_t target_checksum(const uint8_t* record) {
  HANDLE file = file_open(g_run.target_path, FILE_READ);
  if (file == INVALID_HANDLE_VALUE) return 0;
  uint32_t sum = file_size(file) == record_file_size(record) ? file_checksum(file) : 0;
  file_close(file);
  return sum;
}

static void write_flags(uint8_t* record, uint32_t flags) { fmt::set_u32(record + fmt::FR_FLAGS, flags); }
static void write_flags2(uint8_t* record, uint32_t flags2) { fmt::set_u32(record + fmt::FR_FLAGS2, flags2); }

static uint16_t data_set_flags() {
  return g_current.record ? fmt::get_u16(g_current.record + fmt::DS_FLAGS) : 0;
}

// Options a file loses when it is not installed on the running system: screen saver,
// registration, running after the installation, in-use policy.
static const uint32_t kFlagsOfInstalledFiles = fmt::FF_SCREEN_SAVER | fmt::FF_REGISTER | 0xFF000000u;

/* The record at index in a data set's file list, or 0. */
static const uint8_t* data_set_record(int data_set, int32_t index) {
  if (data_set < 0 || data_set >= g_archive.data_set_count || index < 0) return 0;
  return file_list_record(g_archive.data_sets[data_set].file_list, (uint32_t)index);
}

/* Step 5 of preparation: which files need the download phase, which are kept already. */
static void examine_files() {
  g_install.downloads_pending = 0;
  uint8_t* record = g_current.first_file;
  for (uint32_t i = 0; i < g_current.file_count; i++, record = (uint8_t*)next_record(record)) {
    uint32_t flags = record_flags(record);
    if ((flags & (fmt::FF_BESIDE_SETUP | fmt::FF_FOLDER)) || (record_kind(record) & fmt::FK_UNINSTALLER))
      continue;
    if (!(flags & g_run.system_version_bit)) {
      write_flags(record, flags & ~kFlagsOfInstalledFiles);
      write_flags2(record, record_flags2(record) & ~fmt::FF2_IN_USE_MASK);
      continue;
    }
    int busy = 0;
    target_path(record, &busy);
    if (!g_run.target_path[0]) continue;
    if ((flags & fmt::FF_ONLY_IF_MISSING) && file_exists(g_run.target_path)) continue;
    if (busy) {
      uint32_t sum = target_checksum(record);
      if (sum != 0 && sum == record_checksum(record)) continue;  // already in place
    }
    if ((flags & (fmt::FF_VERSION_CHECK | fmt::FF_LANGUAGE_CHECK)) && !version_check(record)) {
      write_flags(record, flags | fmt::FF_ONLY_IF_MISSING);  // the file step keeps the file
      continue;
    }
    if (flags & fmt::FF_DOWNLOAD) {
      g_install.downloads_pending = 1;
      add_download(record);
      if (record_kind(record) & fmt::FK_PATCH) {
        const uint8_t* base = data_set_record(record_base_data_set(record), record_base_index(record));
        if (base && (record_flags(base) & fmt::FF_DOWNLOAD)) add_download(base);
      }
    }
  }
}

/* Opens the setup file as the archive handle at the first data byte of volume 0. Returns 0,
   or 16 (open) / 18 (size word) with the archive path as error file name. */
static int open_archive_handle() {
  file_close(g_stream.archive);
  copy_bounded(g_run.archive_path, g_run.context.source_path, PATH_SIZE);
  g_stream.archive = file_open(g_run.archive_path, FILE_READ);
  if (g_stream.archive == INVALID_HANDLE_VALUE) {
    set_error(ERR_OPEN, g_run.archive_path);
    return ERR_OPEN;
  }
  // Volume 0 is read again from its size word, whatever volumes an earlier run opened.
  uint8_t size_word[fmt::kVolumeSizeWordSize];
  file_seek_from_start(g_stream.archive, g_stream.data_area_position);
  if (file_read(g_stream.archive, size_word, sizeof size_word)) {
    file_close(g_stream.archive);
    g_stream.archive = INVALID_HANDLE_VALUE;
    set_error(ERR_READ, g_run.archive_path);
    return ERR_READ;
  }
  g_stream.volume_counter = 0;
  g_stream.earlier_volumes = 0;
  g_stream.volume_data_size = g_stream.remaining = fmt::get_u32(size_word);
  return 0;
}

/* Steps 3 to 6 of preparation: the install folder and its scan, earlier installations, the
   examination of the files. Returns 0 when preparation ends here. */
static int prepare_files() {
  if (!g_folder_checks.install_folder_accepted) {
    int valid = validate_install_folder();
    if (valid != 0) {
      set_error((uint32_t)valid, 0);
      return 0;
    }
    uint32_t scan = scan_target();
    if (scan & SCAN_NO_SPACE) {
      set_error(ERR_DISK_SPACE, 0);
      return 0;
    }
    if (scan & SCAN_IN_USE) {
      set_error(ERR_IN_USE, 0);  // the scan named the file
      return 0;
    }
    if (g_run.context.error_state) return 0;
    g_folder_checks.install_folder_accepted = 1;
  }

  if (header_flags() & fmt::HF_REMOVE_PREVIOUS) {
    remove_previous_installations();
    missing_folders_begin();  // an earlier uninstaller has run: what was missing is asked again
  }
  examine_files();
  if (g_install.downloads_pending && !rewind_downloads()) g_install.downloads_pending = 0;
  return 1;
}

int prepare_installation() {
  g_last_folder[0] = 0;
  g_install.position = -1;
  g_install.record = g_current.first_file;
  g_run.context.error_state = 0;
  g_stream.volume_counter = 0;
  if (!allocate_file_states()) {
    set_error(ERR_MEMORY, 0);
    return 0;
  }

  if (!check_required_file()) {
    set_error(ERR_REQUIRED_FILE, 0);
    return 0;
  }
  g_folder_checks.required_file_checked = 1;

  // The scan and the examination below look up every target: on a fresh installation they
  // all lie below a folder that does not exist yet.
  missing_folders_begin();
  int ready = prepare_files();
  missing_folders_end();
  if (!ready) return 0;

  uint32_t answer = call_module(MOD_PREPARE, 0, 1);
  if (answer == 0) return 0;
  if (open_archive_handle()) return 0;
  g_install.running = answer;
  return (int)answer;
}


// ---- The file loop ---------------------------------------------------------------------------

/* One download. Returns 1 when one was fetched, 0 on failure, -1 when the list is exhausted. */
static int download_step() {
  const uint8_t* entry = next_download();
  if (!entry) return -1;
  const char* name = record_string(entry, fmt::FS_STORED_NAME);
  if (*get_text(GRP_PROGRESS, kFileLabel)) show_current_file(name);
  uint32_t p0 = download_percentage(g_downloads.done, g_downloads.total);
  g_downloads.done += record_stored_size(entry);
  uint32_t p1 = download_percentage(g_downloads.done, g_downloads.total);
  HANDLE fetched = fetch_download(entry, p0, p1);
  if (fetched == INVALID_HANDLE_VALUE) return 0;
  file_close(fetched);
  return 1;
}

/* 1 when the file at the target path ends with the end head of a file that carries uninstall
   data already. */
static int carries_uninstall_data() {
  HANDLE file = file_open(g_run.target_path, FILE_READ);
  if (file == INVALID_HANDLE_VALUE) return 0;
  uint8_t head[fmt::kBlockHeadSize];
  int carries = 0;
  if (file_size(file) >= sizeof head) {
    file_seek_from_end(file, -(int32_t)sizeof head);
    if (!file_read(file, head, sizeof head))
      carries = fmt::get_u16(head + fmt::kHeadId) == fmt::BLK_END &&
                (fmt::get_u16(head + fmt::kHeadFlags) & fmt::kEndHeadCarriesUninstallData);
  }
  file_close(file);
  return carries;
}

static void remove_temporary_file() {
  if (g_run.temp_name[0]) DeleteFileA(g_run.temp_name);
  g_run.temp_name[0] = 0;
}

static int counts_as_installed(uint16_t result) {
  return result == RES_REPLACED || result == RES_CREATED || result == RES_AT_RESTART ||
         result == RES_KEPT;
}

/* Step 10: what follows a file that was installed or kept. */
static void after_install_actions(const uint8_t* record, uint16_t kind) {
  g_run.temp_name[0] = 0;
  if (kind & fmt::FK_UNINSTALLER) set_result(record, RES_NONE);
  uint16_t result = result_of(record);
  uint32_t flags = record_flags(record), folder = record_folder_code(record);
  if ((flags & fmt::FF_SHARED) && folder != 0 && counts_as_installed(result)) add_shared_use();
  if (folder == fmt::FC_FONTS && (result == RES_REPLACED || result == RES_CREATED))
    install_font(g_run.target_path);
  if (flags & fmt::FF_REGISTER) {
    if (result == RES_REPLACED || result == RES_CREATED || result == RES_AT_RESTART ||
        (result == RES_KEPT && g_run.options.register_kept))
      register_file(record);
  }
  if (flags & fmt::FF_SCREEN_SAVER) g_run.screen_saver_record = record;
  if (flags & fmt::FF_NO_RETURN) g_install.no_cancel = 1;
}

/* The file phase of a step. */
/* make_folders for a file's target, skipped when the previous file went into the same folder:
   files of one folder follow each other in the list, and entering every folder of the path
   again for each of them is most of the cost of a small file. */
static void make_target_folders(const char* path) {
  char* last_folder = g_last_folder;
  const char* slash = strrchr(path, '\\');
  size_t length = slash ? (size_t)(slash - path) : 0;
  if (length && length < sizeof g_last_folder && strncmp(last_folder, path, length) == 0 &&
      last_folder[length] == 0)
    return;
  if (make_folders(path) == 0 && length < sizeof g_last_folder) {
    memcpy(last_folder, path, length);
    last_folder[length] = 0;
  } else {
    last_folder[0] = 0;
  }
}

/* A file that needs nothing of the replacement path, when no file is at its target: created
   there with CREATE_NEW and written. Returns 1 installed, 0 failed (the half-written file is
   named by the temporary name), -1 when a file is there or the target cannot be created in
   place; the in-use indication is then taken and the ordinary steps decide and report. */
static int place_new_file(const uint8_t* record, uint32_t start, uint32_t end) {
  HANDLE output = create_in_place();
  if (output == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
    make_target_folders(g_run.target_path);
    output = create_in_place();
  }
  if (output == INVALID_HANDLE_VALUE) {
    g_install.target_in_use = in_use(g_run.target_path);
    return -1;
  }
  if (*get_text(GRP_PROGRESS, kFileLabel)) show_current_file(g_run.target_path);
  make_target_folders(g_run.target_path);  // leaves the current directory where it would be
  return install_in_place(record, output, start, end);
}

static int file_step() {
  g_run.temp_name[0] = 0;
  uint32_t count = g_current.file_count;
  if (g_install.position >= (int32_t)count) return 0;
  uint32_t start = file_step_percentage(g_install.position, count);

  uint8_t* record;
  uint16_t kind;
  for (;;) {
    g_install.position++;
    if (g_install.position >= (int32_t)count) {
      remove_temporary_file();
      return 0;
    }
    record = g_install.position == 0 ? g_current.first_file : (uint8_t*)next_record(g_install.record);
    g_install.record = record;
    kind = record_kind(record);
    set_result(record, RES_NONE);
    g_install.target_in_use = 0;
    // A file written in place looks its target up by creating it; the in-use test follows only
    // when a file is found there.
    target_path(record, writes_in_place(record) ? 0 : &g_install.target_in_use);
    if (!g_run.target_path[0]) continue;
    if (kind & fmt::FK_UNINSTALLER) {
      copy_bounded(g_run.uninstaller_path, g_run.target_path, PATH_SIZE);
      copy_bounded(g_run.uninstaller_folder, g_run.target_path, PATH_SIZE);
      char* slash = strrchr(g_run.uninstaller_folder, '\\');
      if (slash) slash[1] = 0;
      if ((data_set_flags() & fmt::DSF_SHARED_UNINSTALLER) && carries_uninstall_data()) continue;
    }
    break;
  }
  uint32_t end = file_step_percentage(g_install.position, count);

  uint32_t flags = record_flags(record);
  int placed;
  if (!(flags & fmt::FF_BESIDE_SETUP) && (flags & g_run.system_version_bit)) {
    if (flags & fmt::FF_FOLDER) {
      make_folders(g_run.target_path);
    } else if (writes_in_place(record) && (placed = place_new_file(record, start, end)) >= 0) {
      if (!placed) {
        remove_temporary_file();
        return 0;
      }
      after_install_actions(record, kind);
    } else {
      int kept = 0;
      if ((flags & fmt::FF_ONLY_IF_MISSING) && file_exists(g_run.target_path))
        kept = 1;
      else if (g_install.target_in_use && target_checksum(record) == record_checksum(record))
        kept = 1;
      if (kept) {
        set_result(record, RES_KEPT);
      } else {
        if (*get_text(GRP_PROGRESS, kFileLabel)) show_current_file(g_run.target_path);
        make_target_folders(g_run.target_path);
        if (!install_file(record, start, end)) {
          remove_temporary_file();
          return 0;
        }
      }
      after_install_actions(record, kind);
    }
  }
  set_percentage(end);
  return 1;
}

int install_next() {
  if (g_install.downloads_pending) {
    int fetched = download_step();
    if (fetched >= 0) return fetched;
    g_run.context.error_state = 0;
    g_install.downloads_pending = 0;
    show_downloads_finished();
    if (g_current.file_count == 0) return 0;
    set_percentage(0);
  }
  return file_step();
}

void run_installation() {
  if (!prepare_installation()) return;
  while (install_next()) pump_messages_when_due();
  finish_installation();
}

void abort_installation() {
  file_close(g_stream.archive);
  g_stream.archive = INVALID_HANDLE_VALUE;
  release_decoders();
  if (g_install.running) call_module(MOD_FINISHED, (uint32_t)-1, 1);
  close_internet();
  roll_back_pending_files();
  g_install.running = 0;
}
