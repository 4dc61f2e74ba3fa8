// The uninstall data: the end of the program image, the check of the blocks after it, and the
// readers of their entries. Every length and count is bounded by the block that holds it.
#include "uninstall/uninstall_data.h"

#include <string.h>

#include "format/archive_format.h"
#include "format/bytes.h"

// ---- The program image ---------------------------------------------------------------------

static const uint32_t kDosHeaderSize = 0x40, kPeOffsetField = 0x3C;
static const uint32_t kCoffHeaderSize = 20, kSectionSize = 40;
static const uint16_t kPe32Magic = 0x10B;
// Offsets from the start of the optional header; the directory table follows its 4-byte count at
// 92.
static const uint32_t kOptionalSizeOfHeaders = 60, kOptionalDirectoryCount = 92, kOptionalDirectories = 96;
static const uint32_t kCertificateDirectory = 4;

// Takes the furthest of the header end, the end of each section's raw data and the end of the
// certificate table. Returns 0 when the file is not a 32-bit PE image or when that end lies past
// size, as in a truncated file.
uint32_t program_image_end(const uint8_t* file, uint32_t size) {
  if (size < kDosHeaderSize || file[0] != 'M' || file[1] != 'Z') return 0;
  // Held in 64 bits so the sums below cannot wrap: in 32 bits an offset of 0xFFFFFFFF plus the 120
  // bytes needed would become 119 and pass the size test.
  uint64_t pe = fmt::get_u32(file + kPeOffsetField);
  if (pe + 4 + kCoffHeaderSize + kOptionalDirectories > size) return 0;
  if (memcmp(file + pe, "PE\0\0", 4) != 0) return 0;
  const uint8_t* coff = file + pe + 4;
  uint32_t sections = fmt::get_u16(coff + 2), optional_size = fmt::get_u16(coff + 16);
  uint64_t optional = pe + 4 + kCoffHeaderSize;
  if (optional_size < kOptionalDirectories || fmt::get_u16(file + optional) != kPe32Magic) return 0;
  uint64_t table = optional + optional_size;
  if (table + (uint64_t)sections * kSectionSize > size) return 0;
  uint64_t end = fmt::get_u32(file + optional + kOptionalSizeOfHeaders);
  for (uint32_t i = 0; i < sections; i++) {
    const uint8_t* s = file + table + (uint64_t)i * kSectionSize;
    uint64_t raw_size = fmt::get_u32(s + 16), raw_at = fmt::get_u32(s + 20);
    // Sections may lie in any order in the file, so the maximum is kept. With headers of 0x400
    // bytes and 0x200 bytes of raw data at 0x400, the end becomes 0x600. A section without raw
    // data occupies nothing in the file.
    if (raw_size && raw_at + raw_size > end) end = raw_at + raw_size;
  }
  uint32_t directories = fmt::get_u32(file + optional + kOptionalDirectoryCount);
  uint64_t certificate = optional + kOptionalDirectories + kCertificateDirectory * 8;
  // The entry is read only when the directory count includes it and the optional header is long
  // enough to hold it, here at least 96 + 32 + 8 = 136 bytes. Its address is a file offset, unlike
  // the memory addresses in the other directories.
  if (directories > kCertificateDirectory && certificate + 8 <= optional + optional_size) {
    uint64_t at = fmt::get_u32(file + certificate), length = fmt::get_u32(file + certificate + 4);
    if (at && length && at + length > end) end = at + length;  // a signature follows the sections
  }
  return end <= size ? (uint32_t)end : 0;
}

// ---- Strings and paths ---------------------------------------------------------------------

/* A u16-length string at *offset into out (out_size, terminated). UD_OK, UD_BAD_ENTRY when it
   runs past the body or holds a NUL, UD_BAD_PATH when it does not fit into out. */
static int read_string(const uint8_t* body, uint32_t size, uint32_t* offset, char* out, uint32_t out_size) {
  // The first test keeps the subtraction from wrapping. On failure both *offset and out stay
  // unchanged.
  if (*offset > size || size - *offset < 2) return UD_BAD_ENTRY;
  uint32_t length = fmt::get_u16(body + *offset);
  if (length > size - *offset - 2) return UD_BAD_ENTRY;
  const uint8_t* text = body + *offset + 2;
  // A NUL inside would end the C string early, so the path acted on would be shorter than the one
  // recorded.
  if (memchr(text, 0, length)) return UD_BAD_ENTRY;
  if (length >= out_size) return UD_BAD_PATH;
  memcpy(out, text, length);
  out[length] = 0;
  *offset += 2 + length;
  return UD_OK;
}

static int is_separator(char c) { return c == '\\' || c == '/'; }

/* 1 when path is "X:\..." or "\\server\share..." and none of its parts is "." or "..". */
static int absolute_and_plain(const char* path) {
  const char* p;
  // Setting bit 0x20 folds upper case to lower, so 'C' (0x43) tests as 'c' (0x63).
  if (((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' && is_separator(path[2]))
    p = path + 3;
  else if (is_separator(path[0]) && is_separator(path[1]) && path[2] && !is_separator(path[2]))
    p = path + 2;
  else
    return 0;
  while (*p) {
    const char* end = p;
    while (*end && !is_separator(*end)) end++;
    size_t n = (size_t)(end - p);
    // Only a whole part counts: "C:\a\..\b" is refused, "C:\a..b" passes. Empty parts, from a
    // doubled or trailing separator, pass too.
    if ((n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.')) return 0;
    p = *end ? end + 1 : end;
  }
  return 1;
}

static int append(char* out, uint32_t* length, const char* text) {
  size_t n = strlen(text);
  // Equality is refused because the NUL needs a byte as well; out then keeps its former text.
  if (*length + n >= UNINSTALL_PATH_SIZE) return 0;
  memcpy(out + *length, text, n + 1);
  *length += (uint32_t)n;
  return 1;
}

// A leading "." stands for the uninstaller's folder: "C:\App" with ".\data" and "a.txt" gives
// "C:\App\data\a.txt". An empty name yields the folder's own path, which is how a folder is
// recorded. On failure out is empty, so no half-built path remains.
int entry_path(const char* uninstaller_folder, const char* folder, const char* name, char* out) {
  uint32_t length = 0;
  out[0] = 0;
  int ok;
  if (folder[0] == '.' && (folder[1] == 0 || folder[1] == '\\')) {
    ok = append(out, &length, uninstaller_folder) && (folder[1] == 0 || append(out, &length, folder + 1));
  } else {
    ok = append(out, &length, folder);
  }
  if (ok && name[0]) ok = append(out, &length, "\\") && append(out, &length, name);
  if (ok && name[0] && strpbrk(name, "\\/")) ok = 0;  // a name is one part
  if (!ok || !absolute_and_plain(out)) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

// ---- Entries -------------------------------------------------------------------------------

uint32_t entry_count(const uint8_t* body, uint32_t size) {
  // The count is returned as stored; check_entries is what proves that this many entries fit the
  // body.
  return size >= fmt::kUninstallCountSize ? fmt::get_u32(body) : 0;
}

// An entry is the folder string, the name string and one byte of flags; folder "." with name "a"
// takes 3 + 3 + 1 = 7 bytes. A failure can leave *offset in the middle of the entry, so reading
// cannot go on from there.
static int file_entry(const uint8_t* body, uint32_t size, uint32_t* offset, const char* uninstaller_folder,
                      UninstallFileEntry* out) {
  char folder[UNINSTALL_PATH_SIZE], name[UNINSTALL_PATH_SIZE];
  int rc = read_string(body, size, offset, folder, sizeof folder);
  if (rc == UD_OK) rc = read_string(body, size, offset, name, sizeof name);
  if (rc != UD_OK) return rc;
  if (*offset >= size) return UD_BAD_ENTRY;
  out->flags = body[(*offset)++];
  return entry_path(uninstaller_folder, folder, name, out->path) ? UD_OK : UD_BAD_PATH;
}

static int shortcut_entry(const uint8_t* body, uint32_t size, uint32_t* offset, UninstallShortcutEntry* out) {
  char name[UNINSTALL_PATH_SIZE];
  if (*offset >= size) return UD_BAD_ENTRY;
  out->depth = body[(*offset)++];
  int rc = read_string(body, size, offset, out->folder, sizeof out->folder);
  if (rc == UD_OK) rc = read_string(body, size, offset, out->actual_folder, sizeof out->actual_folder);
  if (rc == UD_OK) rc = read_string(body, size, offset, name, sizeof name);
  if (rc != UD_OK) return rc;
  // Left empty when there is no actual folder, which tells remove_installation that there is no
  // second link to delete.
  out->actual_path[0] = 0;
  // The folder is checked by itself too, since the removal also tries to delete it: "C:" with
  // "x.lnk" joins to an absolute path, yet "C:" alone is not one. The empty uninstaller folder
  // gives "." nothing to stand for.
  if (!name[0] || !entry_path("", out->folder, name, out->path) || !absolute_and_plain(out->folder))
    return UD_BAD_PATH;
  if (out->actual_folder[0] &&
      (!entry_path("", out->actual_folder, name, out->actual_path) || !absolute_and_plain(out->actual_folder)))
    return UD_BAD_PATH;
  return UD_OK;
}

static int key_entry(const uint8_t* body, uint32_t size, uint32_t* offset, UninstallKeyEntry* out) {
  if (*offset > size || size - *offset < 4) return UD_BAD_ENTRY;
  // The root is not judged here; predefined_root refuses unknown values when the key is to be
  // removed.
  out->root = fmt::get_u32(body + *offset);
  *offset += 4;
  return read_string(body, size, offset, out->key, sizeof out->key);
}

// Shares its parser with check_entries, so data that passed the check reads the same way, provided
// the same uninstaller folder is given: its length and form decide whether a path is accepted.
int read_file_entry(const uint8_t* body, uint32_t size, uint32_t* offset, const char* uninstaller_folder,
                    UninstallFileEntry* out) {
  return file_entry(body, size, offset, uninstaller_folder, out) == UD_OK;
}
int read_shortcut_entry(const uint8_t* body, uint32_t size, uint32_t* offset, UninstallShortcutEntry* out) {
  return shortcut_entry(body, size, offset, out) == UD_OK;
}
int read_key_entry(const uint8_t* body, uint32_t size, uint32_t* offset, UninstallKeyEntry* out) {
  return key_entry(body, size, offset, out) == UD_OK;
}

// Walks the NUL-terminated texts up to number n. The result points into the block, so it is valid
// only as long as the data is. An empty text gives null, like a missing one: for "" and "Abc",
// number 0 gives null and number 1 "Abc".
const char* uninstall_text(const uint8_t* texts, uint32_t size, uint32_t n) {
  if (!texts || size < fmt::kEntryCountSize) return 0;
  uint32_t count = fmt::get_u16(texts), at = fmt::kEntryCountSize;
  for (uint32_t i = 0; i < count && at < size; i++) {
    const uint8_t* end = (const uint8_t*)memchr(texts + at, 0, size - at);
    if (!end) return 0;
    if (i == n) return end > texts + at ? (const char*)texts + at : 0;
    at = (uint32_t)(end - texts) + 1;
  }
  return 0;
}

// ---- Blocks --------------------------------------------------------------------------------

/* Every entry of a counted block; the entries must fill the body exactly. */
static int check_entries(uint16_t id, const uint8_t* body, uint32_t size, const char* uninstaller_folder) {
  if (size < fmt::kUninstallCountSize) return UD_BAD_ENTRY;
  uint32_t count = fmt::get_u32(body), offset = fmt::kUninstallCountSize;
  for (uint32_t i = 0; i < count; i++) {
    int rc;
    // Also bounds the loop: an entry takes at least one byte, so even a count of 0xFFFFFFFF ends
    // with the body.
    if (offset >= size) return UD_BAD_ENTRY;  // a count past its block
    if (id == fmt::UB_FILES) {
      UninstallFileEntry e;
      rc = file_entry(body, size, &offset, uninstaller_folder, &e);
    } else if (id == fmt::UB_SHORTCUTS) {
      UninstallShortcutEntry e;
      rc = shortcut_entry(body, size, &offset, &e);
    } else {
      UninstallKeyEntry e;
      rc = key_entry(body, size, &offset, &e);
    }
    if (rc != UD_OK) return rc;
  }
  return offset == size ? UD_OK : UD_BAD_ENTRY;
}

// Each counted text must end in a NUL inside the body. Bytes after the last one are accepted,
// unlike in check_entries.
static int check_texts(const uint8_t* body, uint32_t size) {
  if (size < fmt::kEntryCountSize) return UD_BAD_ENTRY;
  uint32_t count = fmt::get_u16(body), at = fmt::kEntryCountSize;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* end = at < size ? (const uint8_t*)memchr(body + at, 0, size - at) : 0;
    if (!end) return UD_BAD_ENTRY;
    at = (uint32_t)(end - body) + 1;
  }
  return UD_OK;
}

// A view of one block; body points into the caller's data and is not owned.
struct BlockAt {
  uint16_t id, flags;
  const uint8_t* body;
  uint32_t size;
};

/* The block whose head starts at *offset; moves *offset past it. UD_CUT_SHORT or UD_NO_END. */
static int next_block(const uint8_t* data, uint32_t size, uint32_t* offset, BlockAt* out) {
  // Needs *offset <= size, or the subtraction wraps. Comparing the stored size with what is left,
  // rather than adding it to the offset, avoids overflow.
  uint32_t left = size - *offset;
  if (left == 0) return UD_NO_END;
  if (left < fmt::kBlockHeadSize) return UD_CUT_SHORT;
  const uint8_t* head = data + *offset;
  out->id = fmt::get_u16(head + fmt::kHeadId);
  out->flags = fmt::get_u16(head + fmt::kHeadFlags);
  out->size = fmt::get_u32(head + fmt::kHeadStoredSize);
  if (out->size > left - fmt::kBlockHeadSize) return UD_CUT_SHORT;
  out->body = head + fmt::kBlockHeadSize;
  *offset += fmt::kBlockHeadSize + out->size;
  return UD_OK;
}

// A file block opens an installation and the blocks after it belong to it, so files, texts, files,
// end counts as two. Other block ids are accepted without a look at their bodies. *installations
// stays 0 unless the whole data passes.
int check_uninstall_data(const uint8_t* data, uint32_t size, const char* uninstaller_folder,
                         uint32_t* installations) {
  uint32_t offset = 0, count = 0;
  if (installations) *installations = 0;
  if (size == 0) return UD_NO_DATA;
  for (;;) {
    BlockAt b;
    int rc = next_block(data, size, &offset, &b);
    if (rc != UD_OK) return rc;
    if (b.id == fmt::BLK_END) {
      // The end block must be empty, carry the flag and be the very last thing in the data.
      if (b.size != 0 || !(b.flags & fmt::kEndHeadCarriesUninstallData) || offset != size) return UD_NO_END;
      break;
    }
    if (b.id == fmt::UB_FILES) count++;
    else if (count == 0) return UD_NO_FILE_BLOCK;
    if (b.id == fmt::UB_FILES || b.id == fmt::UB_SHORTCUTS || b.id == fmt::UB_REGISTRY_KEYS)
      rc = check_entries(b.id, b.body, b.size, uninstaller_folder);
    else if (b.id == fmt::UB_TEXTS)
      rc = check_texts(b.body, b.size);
    if (rc != UD_OK) return rc;
  }
  if (count == 0) return UD_NO_DATA;
  if (installations) *installations = count;
  return UD_OK;
}

int find_installation(const uint8_t* data, uint32_t size, uint32_t index, UninstallInstallation* out) {
  memset(out, 0, sizeof *out);
  uint32_t offset = 0, seen = 0;
  int found = 0;
  BlockAt b;
  while (next_block(data, size, &offset, &b) == UD_OK && b.id != fmt::BLK_END) {
    if (b.id == fmt::UB_FILES) {
      if (found) break;  // the next installation starts
      // seen counts the file blocks passed, so index 1 skips the first and takes the second.
      if (seen++ != index) continue;
      found = 1;
      out->files = b.body;
      out->files_size = b.size;
      out->records = b.body + b.size;
      continue;
    }
    if (!found) continue;
    // Stretches the records to the end of this block, heads included, so next_uninstall_record can
    // walk them again. The file block itself is left out.
    out->records_size = (uint32_t)(b.body + b.size - out->records);
    // The first shortcut block is kept, while a later text block replaces an earlier one.
    if (b.id == fmt::UB_SHORTCUTS && !out->shortcuts) {
      out->shortcuts = b.body;
      out->shortcuts_size = b.size;
    } else if (b.id == fmt::UB_TEXTS) {
      out->texts = b.body;
      out->texts_size = b.size;
    }
  }
  return found;
}

int next_uninstall_record(const uint8_t* records, uint32_t size, uint32_t* offset, uint16_t* id,
                          const uint8_t** body, uint32_t* body_size) {
  BlockAt b;
  // Start with *offset 0 and call until it returns 0. Null records, the end of the range and a cut
  // block all end the walk, with the outputs for id and body untouched.
  if (!records || *offset >= size || next_block(records, size, offset, &b) != UD_OK) return 0;
  *id = b.id;
  *body = b.body;
  *body_size = b.size;
  return 1;
}
