// The setup archive container: finding the marker in the program's own file, walking the
// blocks, reading each payload into its slot in g_archive (or the run state), the completeness
// test, the choice of the first data set, and freeing it all at the end. Owns g_archive.
#include "archive/container.h"
#include "base/file_list.h"

#include <string.h>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "archive/data_stream.h"
#include "base/file_io.h"
#include "archive/setup_header.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "format/module_check.h"
#include "base/seams.h"
#include "base/run_state.h"

ArchiveState g_archive;

// Slack behind the search window, as the window buffer has always had.
static const uint32_t kSearchBufferSlack = 8;

// What one pass over the blocks needs besides g_archive.
struct BlockWalk {
  HANDLE file;
  uint32_t file_size;
  int after_restart;         // option B: pictures, backgrounds, resolutions and module skipped
  int data_set;              // index of the data set whose 0x143e block was read last, or -1
  int background_countdown;  // background blocks to pass before the chosen one; -1 = none
  uint16_t forced_data_set;  // from block 0x143b; 0 = choose by language
};

int32_t find_marker(const uint8_t* window, uint32_t got) {
  for (uint32_t i = fmt::kMarkerFirstOffset - fmt::kSearchWindowStart; i + fmt::kMarkerSize <= got; i++) {
    if (window[i] != (uint8_t)fmt::kMarkerHead[0] || window[i + 1] != (uint8_t)fmt::kMarkerHead[1]) continue;
    if (memcmp(window + i + fmt::kMarkerHeadSize, fmt::kMarkerTail, fmt::kMarkerTailSize) == 0)
      return (int32_t)(fmt::kSearchWindowStart + i);
  }
  return -1;
}

/* A file shorter than the window yields fewer bytes; the scan covers what was read. */
int find_archive(HANDLE file) {
  uint32_t size = file_size(file);
  if (size == INVALID_FILE_SIZE) return 0;
  uint32_t n = size < fmt::kSearchWindowSize ? size : fmt::kSearchWindowSize;
  if (g_archive.search_buffer_size < n + kSearchBufferSlack) {
    release(&g_archive.search_buffer);
    g_archive.search_buffer_size = 0;
    if (!allocate(n + kSearchBufferSlack, &g_archive.search_buffer)) return 0;
    g_archive.search_buffer_size = n + kSearchBufferSlack;
  }
  DWORD got = 0;
  file_seek_from_start(file, fmt::kSearchWindowStart);
  if (!ReadFile(file, g_archive.search_buffer, n, &got, NULL)) return 0;
  int32_t marker = find_marker(g_archive.search_buffer, got);
  if (marker < 0) return 0;
  g_archive.first_block = (uint32_t)marker + fmt::kMarkerSize;
  return 1;
}

int archive_complete(uint32_t data_area_position, uint32_t volume_size, uint32_t file_size,
                     int after_restart) {
  uint64_t end_of_head = (uint64_t)data_area_position + fmt::kVolumeSizeWordSize;
  if (after_restart) return file_size == end_of_head;
  return end_of_head + volume_size <= file_size;
}

int choose_resolution(const uint8_t* list, uint32_t length, int width, int height) {
  if (length < 4) return -1;
  uint32_t count = fmt::get_u32(list);
  if (count == 0 || count > (length - 4) / fmt::kResolutionEntrySize) return -1;
  const uint8_t* entries = list + 4;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* e = entries + i * fmt::kResolutionEntrySize;
    if (fmt::get_i32(e) == width && fmt::get_i32(e + 4) == height) return (int)i;
  }
  uint32_t best = 0;
  int32_t best_w = fmt::get_i32(entries), best_h = fmt::get_i32(entries + 4);
  for (uint32_t i = 1; i < count; i++) {
    const uint8_t* e = entries + i * fmt::kResolutionEntrySize;
    int32_t w = fmt::get_i32(e), h = fmt::get_i32(e + 4);
    int best_fits = best_w < width && best_h < height;
    int replace;
    if (w < width && h < height)
      replace = w > best_w && h > best_h;
    else
      replace = (w < best_w && h < best_h) || best_fits;
    if (replace) {
      best = i;
      best_w = w;
      best_h = h;
    }
  }
  return (int)best;
}

int read_block(HANDLE* file, const BlockHead* head, uint8_t** out, uint32_t* out_length) {
  *out = 0;
  uint32_t length = head->stored_size;
  int compressed = (head->flags & fmt::kHeadCompressed) != 0;
  int failed = 0;
  if (compressed) {
    uint8_t size_word[4];
    if (head->stored_size < 4 || read_data(file, size_word, 4))
      failed = 1;
    else
      length = fmt::get_u32(size_word);
  }
  if (out_length) *out_length = length;
  if (failed) return 1;
  // A compressed payload needs its method byte; without it "stored length 0" would mean
  // "to the end of the file".
  if (compressed && head->stored_size < fmt::kCompressedPrefixSize) return 31;
  if (length == 0xFFFFFFFFu) return 5;
  uint8_t* buffer;
  if (!allocate_zeroed((size_t)length + 1, &buffer)) return 5;
  if (!compressed) {
    if (read_data(file, buffer, length)) {
      release(&buffer);
      return 1;
    }
  } else if (decompress_to_memory(buffer, file, length, head->stored_size - 4)) {
    release(&buffer);
    return 31;
  }
  *out = buffer;
  return 0;
}

/* read_block into a one-per-run or per-data-set slot; a later block of the same kind
   replaces an earlier one. */
static int read_into(BlockWalk* w, const BlockHead* head, uint8_t** slot, uint32_t* length) {
  release(slot);
  *length = 0;
  return read_block(&w->file, head, slot, length);
}

/* Keeps the module image only when its check word matches the setup header's check bytes; a
   module without a header before it, shorter than its check word or with a wrong word is
   dropped silently. Returns 0 or the read_block failure. */
static int read_module(BlockWalk* w, const BlockHead* head) {
  if (g_archive.module) return 0;
  uint8_t* bytes;
  uint32_t length = 0;
  int rc = read_block(&w->file, head, &bytes, &length);
  if (rc) return rc;
  if (length >= fmt::kModuleCheckWordSize && g_archive.header) {
    uint32_t image = length - fmt::kModuleCheckWordSize;
    uint32_t expected = fmt::module_check_word(g_archive.header + fmt::HDR_CHECK_BYTES, image);
    if (fmt::get_u32(bytes) == expected) {
      memmove(bytes, bytes + fmt::kModuleCheckWordSize, image);
      g_archive.module = bytes;
      g_archive.module_length = image;
      return 0;
    }
  }
  release(&bytes);
  return 0;
}

static int read_resolutions(BlockWalk* w, const BlockHead* head) {
  uint8_t* list;
  uint32_t length = 0;
  int rc = read_block(&w->file, head, &list, &length);
  if (rc) return rc;
  g_archive.resolution_choice =
      choose_resolution(list, length, g_run.screen_width, g_run.screen_height);
  w->background_countdown = g_archive.resolution_choice;
  release(&list);
  return 0;
}

/* Counts the background blocks after the resolution list; the one met at 0 is kept. */
static int read_background(BlockWalk* w, const BlockHead* head) {
  if (w->background_countdown < 0) return 0;
  int keep = w->background_countdown == 0;
  w->background_countdown--;
  if (!keep) return 0;
  return read_into(w, head, &g_archive.background, &g_archive.background_length);
}

/* A data set's companion blocks need a data set to belong to: one before the first data set
   block has no slot, and the whole archive is refused (31). */
static int read_companion(BlockWalk* w, const BlockHead* head) {
  if (w->data_set < 0) return 31;
  DataSet* set = &g_archive.data_sets[w->data_set];
  switch (head->id) {
    case fmt::BLK_FILE_LIST: {
      int rc = read_into(w, head, &set->file_list, &set->file_list_length);
      if (rc == 0) rc = validate_file_list(set->file_list, set->file_list_length);
      return rc;
    }
    case fmt::BLK_INI: return read_into(w, head, &set->ini, &set->ini_length);
    case fmt::BLK_REGISTRY: return read_into(w, head, &set->registry, &set->registry_length);
    case fmt::BLK_FILE_PATCHES:
      return read_into(w, head, &set->file_patches, &set->file_patches_length);
    default: return read_into(w, head, &set->uninstall_data, &set->uninstall_data_length);
  }
}

/* Opens the next data set slot. There are 16; a 17th data set block refuses the whole archive
   (31), as does a record that fails its checks. 12 when the folder text cannot be had. */
static int read_data_set(BlockWalk* w, const BlockHead* head) {
  if (w->data_set + 1 >= fmt::kMaxDataSets) return 31;
  int index = ++w->data_set;
  g_archive.data_set_count = index + 1;
  g_run.context.data_set_count = (uint32_t)(index + 1);
  DataSet* set = &g_archive.data_sets[index];
  int rc = read_into(w, head, &set->record, &set->record_length);
  if (rc) return rc;
  if (load_data_set_record(set->record, set->record_length)) return 31;
  if (!allocate_zeroed(PATH_SIZE, &set->initial_folder)) return 12;
  if (g_frame_seams.initial_folder) g_frame_seams.initial_folder(index);
  lstrcpynA(set->initial_folder, g_run.context.install_folder, PATH_SIZE);
  return 0;
}

/* Read directly, not through the block reader. A block too short for its two values is refused. */
static int read_forced_page(BlockWalk* w, const BlockHead* head) {
  if (head->stored_size < fmt::kForcedPageSize) return 31;
  g_run.context.forced_page_set = 1;
  uint8_t values[fmt::kForcedPageSize];
  if (file_read(w->file, values, sizeof values)) return 1;
  g_run.forced_page_type = fmt::get_u16(values);
  w->forced_data_set = fmt::get_u16(values + 2);
  g_archive.complete = 1;
  return 0;
}

static int read_end(BlockWalk* w) {
  uint32_t position = file_position(w->file);
  uint8_t size_word[fmt::kVolumeSizeWordSize];
  if (file_read(w->file, size_word, sizeof size_word)) return 1;
  uint32_t volume_size = fmt::get_u32(size_word);
  g_stream.data_area_position = position;
  g_stream.volume_data_size = volume_size;
  g_stream.remaining = volume_size;
  g_stream.earlier_volumes = 0;
  if (archive_complete(position, volume_size, w->file_size, w->after_restart))
    g_archive.complete = 1;
  return 0;
}

/* Returns 0, or the error that ends the walk (1 read, 5 memory, 12 folder text, 31 bad data). */
static int handle_block(BlockWalk* w, const BlockHead* head) {
  int rc;
  switch (head->id) {
    case fmt::BLK_HEADER:
      rc = read_into(w, head, &g_archive.header, &g_archive.header_length);
      return rc ? rc : load_setup_header(g_archive.header, g_archive.header_length);
    case fmt::BLK_PICTURES:
      if (w->after_restart) return 0;
      return read_into(w, head, &g_archive.pictures, &g_archive.pictures_length);
    case fmt::BLK_BACKGROUND:
      return w->after_restart ? 0 : read_background(w, head);
    case fmt::BLK_RESOLUTIONS:
      return w->after_restart ? 0 : read_resolutions(w, head);
    case fmt::BLK_MODULE:
      return w->after_restart ? 0 : read_module(w, head);
    case fmt::BLK_TITLE_TEXT:
      return read_into(w, head, (uint8_t**)&g_archive.title_text, &g_archive.title_text_length);
    case fmt::BLK_TITLE_STYLE:
      return read_into(w, head, &g_archive.title_style, &g_archive.title_style_length);
    case fmt::BLK_UNINSTALLER:
      return read_into(w, head, &g_archive.uninstaller, &g_archive.uninstaller_length);
    case fmt::BLK_MODULE_DATA:
      return read_into(w, head, &g_run.context.module_data, &g_run.context.module_data_length);
    case fmt::BLK_DOWNLOAD_DIGESTS:
      return read_into(w, head, &g_archive.download_digests, &g_archive.download_digests_length);
    case fmt::BLK_VOLUME_DIGESTS:
      return read_into(w, head, &g_archive.volume_digests, &g_archive.volume_digests_length);
    case fmt::BLK_UNINSTALL_VALUES: {
      // A newer block: one without a data set is passed over, as an older reader would.
      if (w->data_set < 0) return 0;
      DataSet* set = &g_archive.data_sets[w->data_set];
      return read_into(w, head, &set->uninstall_values, &set->uninstall_values_length);
    }
    case fmt::BLK_FILE_LIST:
    case fmt::BLK_INI:
    case fmt::BLK_REGISTRY:
    case fmt::BLK_FILE_PATCHES:
    case fmt::BLK_UNINSTALL_DATA:
      return read_companion(w, head);
    case fmt::BLK_FORCED_PAGE:
      return read_forced_page(w, head);
    case fmt::BLK_DATA_SET:
      return read_data_set(w, head);
    default:
      return 0;  // unknown blocks are passed over
  }
}

/* Walks the blocks from the first head to the end head. A payload reaching past the end of the
   file is a read failure before anything is allocated for it; every head moves the walk forward,
   so it ends on any file. Returns 0 or the error of handle_block. */
static int read_blocks(BlockWalk* w) {
  file_seek_from_start(w->file, g_archive.first_block);
  for (;;) {
    uint8_t raw[fmt::kBlockHeadSize];
    if (file_read(w->file, raw, sizeof raw)) return 1;
    BlockHead head;
    head.id = fmt::get_u16(raw + fmt::kHeadId);
    head.flags = fmt::get_u16(raw + fmt::kHeadFlags);
    head.stored_size = fmt::get_u32(raw + fmt::kHeadStoredSize);
    if (head.id == fmt::BLK_END) return read_end(w);
    if (head.stored_size == 0) continue;
    uint32_t position = file_position(w->file);
    if (position > w->file_size || head.stored_size > w->file_size - position) return 1;
    uint32_t next = position + head.stored_size;
    int rc = handle_block(w, &head);
    if (rc) return rc;
    file_seek_from_start(w->file, next);
  }
}

/* An archive without a setup header or without a data set cannot run and is refused like an
   unreadable one, as is a block 0x143b that names a data set the archive does not hold. */
int read_archive() {
  g_archive.resolution_choice = -1;
  g_archive.complete = 0;
  lstrcpynA(g_run.archive_path, g_run.context.source_path, PATH_SIZE);
  BlockWalk w;
  memset(&w, 0, sizeof w);
  w.after_restart = g_run.options.after_restart_set != 0;
  w.data_set = -1;
  w.background_countdown = -1;
  w.file = file_open(g_run.archive_path, FILE_READ);
  if (w.file == INVALID_HANDLE_VALUE) return 0;
  w.file_size = file_size(w.file);
  int rc = find_archive(w.file) ? read_blocks(&w) : 1;
  file_close(w.file);
  if (rc != 0 || !g_archive.header || w.data_set < 0) return 0;

  int chosen;
  if (w.forced_data_set != 0) {
    if (w.forced_data_set >= g_archive.data_set_count) return 0;
    chosen = w.forced_data_set;
  } else {
    chosen = choose_data_set_by_language();
  }
  switch_data_set(chosen);
  if (g_archive.complete) return 1;
  if (!g_run.context.silent_mode) {
    const char* text = get_text(fmt::GRP_GENERAL, 31);
    if (*text) show_message(text, MB_ICONINFORMATION);
  }
  return 0;
}

// The blocks read_archive keeps for the whole run, each with its length.
struct HeldBlock {
  void* data;  // the address of the block's pointer
  uint32_t* length;
};
static const HeldBlock kHeldBlocks[] = {
    {&g_run.context.module_data, &g_run.context.module_data_length},
    {&g_archive.module, &g_archive.module_length},
    {&g_archive.pictures, &g_archive.pictures_length},
    {&g_archive.background, &g_archive.background_length},
    {&g_archive.uninstaller, &g_archive.uninstaller_length},
    {&g_archive.download_digests, &g_archive.download_digests_length},
    {&g_archive.volume_digests, &g_archive.volume_digests_length},
    {&g_archive.title_style, &g_archive.title_style_length},
    {&g_archive.title_text, &g_archive.title_text_length},
    {&g_archive.search_buffer, &g_archive.search_buffer_size},
    {&g_archive.header, &g_archive.header_length},
};

void release_archive() {
  if (g_frame_seams.unload_module) g_frame_seams.unload_module();
  for (const HeldBlock& held : kHeldBlocks) {
    mem_release((void**)held.data);
    *held.length = 0;
  }
  for (int i = 0; i < fmt::kMaxDataSets; i++) {
    DataSet* set = &g_archive.data_sets[i];
    release(&set->ini);
    release(&set->registry);
    release(&set->file_patches);
    release(&set->file_list);
    release(&set->record);
    release(&set->initial_folder);
    release(&set->uninstall_data);
    release(&set->uninstall_values);
    memset(set, 0, sizeof *set);
  }
  g_archive.data_set_count = 0;
  memset(&g_current, 0, sizeof g_current);
}
