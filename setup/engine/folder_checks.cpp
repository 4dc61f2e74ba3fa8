// The install-folder checks shared by the directory page and the install driver: validation
// and creation of the folder, the required file, the target scan and the free-space query.
// Owns g_folder_checks.
#include "engine/folder_checks.h"

#include <windows.h>
#include <string.h>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "base/missing_folders.h"
#include "archive/setup_header.h"
#include "base/file_io.h"
#include "base/file_list.h"
#include "engine/install_driver.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "base/seams.h"
#include "base/run_state.h"
#include "base/wide_division.h"
#include "paths/paths.h"

// Decides before the file loop starts whether an installation can go into the chosen folder. The
// driver tests the required file first, then validates the folder and scans last, because the scan
// asks for the free space of the folder that validation has made absolute. The scan weighs
// cluster-rounded sizes against that space and edits font records in place. Results travel as
// return codes, through g_folder_checks and through the error file name in g_run.
FolderChecks g_folder_checks;

static const int kInvalidFolder = 5;
static const unsigned kCreateFolderQuestion = 6;
static const uint32_t kUnknownSpace = 0xFFFFFFFFu, kHugeSpace = 0xFFFFFFFEu;

int validate_install_folder() {
  char* folder = g_run.context.install_folder;
  strip_backslash(folder);
  if (!folder[0]) return kInvalidFolder;
  char full[PATH_SIZE];
  DWORD n = GetFullPathNameA(folder, PATH_SIZE, full, 0);
  if (n > 0 && n < PATH_SIZE) copy_bounded(folder, full, PATH_SIZE);
  strip_backslash(folder);
  if (strlen(folder) >= PATH_SIZE - 1) return kInvalidFolder;  // no room for the backslash

  uint32_t answer = call_module(MOD_VALIDATE_FOLDER, 0, 0);
  if (answer) return (int)answer;

  if (!SetCurrentDirectoryA(folder)) {
    const char* question = get_text(fmt::GRP_GENERAL, kCreateFolderQuestion);
    if (!g_run.context.silent_mode && *question &&
        show_message(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
      return -1;
    add_backslash(folder);
    // With a forced page set the folder counts as valid without being created or entered.
    if (g_run.context.forced_page_set) return 0;
    make_folders(folder);
    strip_backslash(folder);
    if (!SetCurrentDirectoryA(folder)) return kInvalidFolder;
  }
  add_backslash(folder);
  return 0;
}

int check_required_file() {
  if (g_folder_checks.required_file_checked) return 1;
  const char* required = header_text(fmt::HDR_REQUIRED_FILE);
  if (!required || !required[0]) return 1;
  char path[PATH_SIZE];
  expand_text(path, required, PATH_SIZE);
  return file_exists(path);
}

// For example, 5000 bytes in 4096-byte clusters leave a rest of 904 and become 5000 - 904 + 4096 =
// 8192.
uint64_t round_to_clusters(uint64_t size, uint32_t cluster_bytes) {
  if (cluster_bytes == 0) return size;
  uint32_t rest;
  divide_u64(size, cluster_bytes, &rest);
  return rest ? size - rest + cluster_bytes : size;
}

uint32_t scan_target() {
  g_folder_checks.write_protected = 0;
  uint32_t result = 0;
  uint32_t cluster_kb = 1;
  uint32_t free_kb = query_free_space(g_run.context.install_folder, &cluster_kb);
  uint32_t cluster = cluster_kb * 1024;
  // 64 bits: sizes near 4 GiB round past 32 bits, and a setup's files may add up beyond them.
  uint64_t sum = 0, largest = 0;
  uint16_t set_flags = g_current.record ? fmt::get_u16(g_current.record + fmt::DS_FLAGS) : 0;
  uint8_t* record = g_current.first_file;
  for (uint32_t i = 0; i < g_current.file_count; i++, record = (uint8_t*)next_record(record)) {
    uint32_t flags = record_flags(record);
    if ((flags & (fmt::FF_BESIDE_SETUP | fmt::FF_FOLDER)) || !(flags & g_run.system_version_bit)) continue;
    uint64_t s = round_to_clusters(record_file_size(record), cluster);
    if (s > largest) largest = s;
    int font = record_folder_code(record) == fmt::FC_FONTS;
    int refuse_in_use = (record_flags2(record) & fmt::FF2_IN_USE_MASK) == fmt::FF2_IN_USE_REFUSE;
    // Existing files are not credited here, so the full size counts without a lookup. Fonts and
    // files that must not be in use still need one, for the font flag and the busy test below.
    if ((set_flags & fmt::DSF_SPACE_IGNORES_EXISTING) && !font && !refuse_in_use) {
      sum += s;
      continue;
    }
    int busy = 0;
    target_path(record, &busy);
    if (!g_run.target_path[0]) continue;
    WIN32_FILE_ATTRIBUTE_DATA existing;
    if (!lookup_attributes_ex(g_run.target_path, &existing) ||
        (existing.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      sum += s;
    } else {
      uint64_t old = round_to_clusters(existing.nFileSizeLow, cluster);
      // Only growth counts: 10000 bytes over 5000 in 4 KB clusters add 12288 - 8192 = 4096. A
      // smaller file subtracts nothing, and an old file of 4 GiB or more adds nothing.
      if (existing.nFileSizeHigh == 0 && s > old) sum += s - old;
      if (font) fmt::set_u32(record + fmt::FR_FLAGS, flags | fmt::FF_KEEP_ON_UNINSTALL);
      if ((existing.dwFileAttributes & FILE_ATTRIBUTE_READONLY) && !font) g_folder_checks.write_protected = 1;
    }
    // The first such file keeps the error file name; the loop goes on so that the space sum is
    // complete.
    if (refuse_in_use && busy && !(result & SCAN_IN_USE)) {
      copy_bounded(g_run.context.error_file_name, g_run.target_path, PATH_SIZE);
      result |= SCAN_IN_USE;
    }
  }
  // The largest file is demanded once more on top of the sum. With only the file of the example
  // above, (4096 + 12288) / 1024 gives 16 KB, and exactly 16 KB free is refused.
  uint64_t needed = (sum + largest) / 1024;
  // The cap stays below kHugeSpace, so a disk reported as huge passes the comparison.
  uint32_t needed_kb = needed > 0xFFFFFFF0u ? 0xFFFFFFF0u : (uint32_t)needed;
  if (free_kb != kUnknownSpace && needed_kb >= free_kb) result |= SCAN_NO_SPACE;
  return result;
}

typedef BOOL(WINAPI* DiskFreeSpaceExFunction)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

uint32_t query_free_space(const char* path, uint32_t* cluster_kb) {
  if (cluster_kb) *cluster_kb = 1;
  if (!path || !path[0]) return kUnknownSpace;
  char root[PATH_SIZE];
  copy_bounded(root, path, PATH_SIZE);
  // A drive path is cut to its root, while a network path stays whole.
  if (root[0] && root[1] == ':') {
    root[2] = '\\';
    root[3] = 0;
  }
  uint32_t result = kUnknownSpace;
  // Not on the first Windows 95: looked up at run time.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  DiskFreeSpaceExFunction free_space_ex =
      kernel ? (DiskFreeSpaceExFunction)GetProcAddress(kernel, "GetDiskFreeSpaceExA") : 0;
  if (free_space_ex) {
    char query[PATH_SIZE + 1];
    copy_bounded(query, root, PATH_SIZE);
    if (query[0] == '\\' && query[1] == '\\')
      add_backslash(query);
    else
      strip_backslash(query);
    ULARGE_INTEGER available, total, total_free;
    if (free_space_ex(query, &available, &total, &total_free)) {
      uint64_t kb = available.QuadPart / 1024;
      result = kb >= 0xFFFFFFFEull ? kHugeSpace : (uint32_t)kb;
    }
  }
  // This call runs even when the free space is known, because the cluster size comes from it. If
  // it fails, the caller keeps the 1 KB set at the top.
  if (cluster_kb || result == kUnknownSpace) {
    DWORD sectors, bytes, free_clusters, clusters;
    if (root[1] != ':' && strlen(root) < PATH_SIZE - 1) add_backslash(root);
    if (!GetDiskFreeSpaceA(root, &sectors, &bytes, &free_clusters, &clusters)) return result;
    uint32_t cluster_bytes = sectors * bytes;
    // Dividing by 256 first and by 4 last keeps 512-byte clusters exact: 1000 free ones give 2 *
    // 1000 / 4 = 500 KB.
    if (result == kUnknownSpace) result = (uint32_t)((uint64_t)(cluster_bytes / 256) * free_clusters / 4);
    if (cluster_kb) *cluster_kb = (cluster_bytes + 1023) / 1024;
    // A zero here would make the cluster size in scan_target 0 and switch its rounding off.
    if (cluster_kb && *cluster_kb == 0) *cluster_kb = 1;
  }
  return result;
}
