// The setup archive's layout, defined once for the writer (mksetup) and the reader (setup).
//
// Map of a setup file:
//   stub program | padding | marker "wwgT)H" | block, block, ... | end head (id 0x7F7F) |
//   u32 volume data size | file data area (stored file contents)
// A block is an 8-byte head {u16 id, u16 flags, u32 stored size} and its payload. A compressed
// payload (flags bit 0) is {u32 unpacked size, u8 method, stream}. All integers little-endian.
#pragma once
#include <stdint.h>

namespace fmt {

// ---- Container -----------------------------------------------------------------------------
// The marker "wwgT)H" is kept in two parts that the reader compares one after the other, so
// the six bytes never stand together in the setup program's own image (where the search
// would find them before the archive).
constexpr char kMarkerHead[] = "ww";
constexpr char kMarkerTail[] = "gT)H";
constexpr uint32_t kMarkerHeadSize = 2, kMarkerTailSize = 4;
constexpr uint32_t kMarkerSize = 6;
constexpr uint32_t kMarkerFirstOffset = 1020;   // the marker is searched from this file offset
constexpr uint32_t kSearchWindowStart = 1012;   // the search reads from here ...
constexpr uint32_t kSearchWindowSize = 198988;  // ... at most this many bytes (to offset 200,000)
constexpr uint32_t kDefaultMarkerOffset = 0x30000;  // where the writer puts the marker by default

constexpr uint32_t kBlockHeadSize = 8;
constexpr uint32_t kHeadId = 0, kHeadFlags = 2, kHeadStoredSize = 4;
constexpr uint16_t kHeadCompressed = 0x0001;  // flags bit 0
constexpr uint32_t kCompressedPrefixSize = 5;  // u32 unpacked size + u8 method

// Compression methods of blocks and of stored file contents.
constexpr uint8_t kMethodDeflate = 1;
constexpr uint8_t kMethodBzip2 = 2;

// Block ids.
constexpr uint16_t BLK_HEADER = 0x1435;
constexpr uint16_t BLK_PICTURES = 0x1436;
constexpr uint16_t BLK_BACKGROUND = 0x1437;
constexpr uint16_t BLK_TITLE_TEXT = 0x1438;
constexpr uint16_t BLK_MODULE = 0x1439;
constexpr uint16_t BLK_FILE_LIST = 0x143a;
constexpr uint16_t BLK_FORCED_PAGE = 0x143b;
constexpr uint16_t BLK_TITLE_STYLE = 0x143d;
constexpr uint16_t BLK_DATA_SET = 0x143e;
constexpr uint16_t BLK_UNINSTALLER = 0x143f;
constexpr uint16_t BLK_INI = 0x1440;
constexpr uint16_t BLK_REGISTRY = 0x1441;
constexpr uint16_t BLK_FILE_PATCHES = 0x1442;
constexpr uint16_t BLK_RESOLUTIONS = 0x1444;
constexpr uint16_t BLK_UNINSTALL_DATA = 0x1445;
constexpr uint16_t BLK_MODULE_DATA = 0x1446;
constexpr uint16_t BLK_END = 0x7F7F;
// End head flags: bit 1 marks an installed uninstaller whose file carries uninstall data.
constexpr uint16_t kEndHeadCarriesUninstallData = 0x0002;

constexpr int kMaxDataSets = 16;

// Forced page block (0x143b): u16 page type (0xFFFF none), u16 data set (0 = by language).
constexpr uint32_t kForcedPageSize = 4;
constexpr uint16_t kNoForcedPage = 0xFFFF;

// Module block (0x1439): u32 check word (module_check.h), then the DLL image.
constexpr uint32_t kModuleCheckWordSize = 4;

// ---- Setup header (block 0x1435) -----------------------------------------------------------
constexpr uint32_t HDR_FLAGS = 0;
constexpr uint32_t HDR_COLOR1 = 4;
constexpr uint32_t HDR_COLOR2 = 8;
constexpr uint32_t HDR_FRAME_WIDTH = 12;
constexpr uint32_t HDR_FRAME_HEIGHT = 16;
constexpr uint32_t HDR_FLAGS2 = 20;
constexpr uint32_t HDR_FONT = 24;  // LOGFONTA, 60 bytes
constexpr uint32_t kLogFontSize = 60;
// Fields of the LOGFONTA (as the writer fills it; the reader hands the record to Windows).
constexpr uint32_t LF_HEIGHT = 0, LF_WEIGHT = 16, LF_CHARSET = 23, LF_FACE_NAME = 28;
constexpr uint32_t kLogFontFaceSize = 32;
constexpr uint32_t HDR_BAR_COLOR = 84;
constexpr uint32_t HDR_BAR_HEIGHT = 88;
constexpr uint32_t HDR_BAR_CONTROL_COUNT = 92;
constexpr uint32_t HDR_BAR_CONTROLS = 96;    // offset of the button-bar control records
constexpr uint32_t HDR_AUTORUN_ROOT = 100;   // predefined root handle value, 0 = no key
constexpr uint32_t HDR_AUTORUN_KEY = 104;    // offset of the key path text
constexpr uint32_t HDR_REQUIRED_FILE = 108;  // offset of the required-file text
constexpr uint32_t HDR_DOWNLOAD_BASE = 112;  // offset of the download base text
constexpr uint32_t HDR_CHECK_BYTES = 116;    // 10 bytes
constexpr uint32_t HDR_PAGE_LAYOUTS = 126;   // 14 x u32 offsets
constexpr int kPageTypes = 14;
constexpr uint32_t kHeaderFixedSize = 182;

// Header flags word.
constexpr uint32_t HF_REMOVE_PREVIOUS = 0x1;
constexpr uint32_t HF_BACKGROUND = 0x2;
constexpr uint32_t HF_GRADIENT = 0x4;
constexpr uint32_t HF_MAXIMIZED = 0x8;
constexpr uint32_t HF_OVERLAPPED = 0x10;
constexpr uint32_t HF_STRETCH = 0x20;
constexpr uint32_t HF_TILE = 0x40;
constexpr uint32_t HF_CENTER_X = 0x100;
constexpr uint32_t HF_RIGHT = 0x200;
constexpr uint32_t HF_CENTER_Y = 0x1000;
constexpr uint32_t HF_BOTTOM = 0x2000;
constexpr uint32_t HF_SILENT = 0x4000;
constexpr uint32_t HF_RESTART_PROMPT_SILENT = 0x8000;

// Second flags word.
constexpr uint32_t HF2_BAR_ETCHED_LINE = 0x1;
constexpr uint32_t HF2_VISUAL_STYLES = 0x2;

// Control record (button bar and page layouts): 32 bytes each.
constexpr uint32_t kControlRecordSize = 32;

// ---- Data set record (block 0x143e) --------------------------------------------------------
constexpr uint32_t DS_FLAGS = 0;           // u16
constexpr uint32_t DS_WIZARD_FLAGS = 4;    // u32
constexpr uint32_t DS_PRODUCT_NAME = 12;   // text
constexpr uint32_t DS_DISPLAY_NAME = 24;   // text
constexpr uint32_t DS_DEFAULT_FOLDER = 32; // text
constexpr uint32_t DS_FOLDER_ROOT = 40;    // u32 root index
constexpr uint32_t DS_FOLDER_KEY = 44;     // text
constexpr uint32_t DS_FOLDER_VALUE = 48;   // text
constexpr uint32_t DS_UNUSED_TEXT_60 = 60; // text, converted but not used
constexpr uint32_t DS_UNUSED_TEXT_64 = 64; // text, converted but not used
constexpr uint32_t DS_FOLDER_INI_FILE = 68;    // text
constexpr uint32_t DS_FOLDER_INI_SECTION = 72; // text
constexpr uint32_t DS_FOLDER_INI_KEY = 76;     // text
constexpr uint32_t DS_PAGE_SEQUENCE = 80;  // 16 bytes, ended by 255
constexpr uint32_t kPageSequenceSize = 16;
constexpr uint8_t kPageSequenceEnd = 255;
constexpr uint32_t DS_STRING_GROUPS = 98;  // 14 x u32 self-relative offsets
constexpr int kStringGroups = 14;
constexpr uint32_t kDataSetFixedSize = 154;

// The text fields that hold self-relative offsets, converted when the block is loaded.
constexpr uint32_t kDataSetTextFields[] = {12, 24, 32, 44, 48, 60, 64, 68, 72, 76};
constexpr int kDataSetTextFieldCount = 10;

// Data-set flags.
constexpr uint16_t DSF_SPACE_IGNORES_EXISTING = 0x1;
constexpr uint16_t DSF_FOLDER_CHANGEABLE = 0x2;
constexpr uint16_t DSF_WRITE_FOLDER_REGISTRY = 0x4;
constexpr uint16_t DSF_WRITE_FOLDER_INI = 0x8;
constexpr uint16_t DSF_SHARED_UNINSTALLER = 0x10;
constexpr uint16_t DSF_UNINSTALL_KEY = 0x20;
constexpr uint16_t DSF_LAUNCH_BUTTON = 0x40;
constexpr uint16_t DSF_RUN_CHECK_BOX = 0x80;
constexpr uint16_t DSF_APPEND_PRODUCT_NAME = 0x2000;
constexpr uint16_t DSF_UNINSTALL_KEY_HKLM = 0x4000;

// Wizard flags.
constexpr uint32_t WF_RUN_BEFORE_END_PAGE = 0x20;
constexpr uint32_t WF_SKIP_END_PAGE = 0x40;
constexpr uint32_t WF_TITLE_IN_CAPTION = 0x20000000;

// String group: u16 count, then count NUL-terminated texts.
constexpr uint32_t kStringGroupCountSize = 2;
constexpr int GRP_GENERAL = 7;  // general texts and messages
constexpr int GRP_BUTTONS = 8;  // button labels

// ---- Resolution list (block 0x1444): u32 count, then count x {i32 width, i32 height} --------
constexpr uint32_t kResolutionEntrySize = 8;

// ---- Title style (block 0x143d) ------------------------------------------------------------
constexpr uint32_t TS_SHADOW_COLOR = 0, TS_TEXT_COLOR = 4, TS_RIGHT_ALIGNED = 8, TS_FONT = 12;
constexpr uint32_t kTitleStyleSize = 72;

// ---- File list (block 0x143a): u32 count, then the records ---------------------------------
constexpr uint32_t kFileListCountSize = 4;
constexpr uint32_t FR_LENGTH = 0;         // u16, whole record
constexpr uint32_t FR_KIND = 2;           // u16
constexpr uint32_t FR_ICON_INDEX = 4;     // u16
constexpr uint32_t FR_DATA_POSITION = 6;  // i32
constexpr uint32_t FR_STORED_SIZE = 10;   // u32
constexpr uint32_t FR_RESERVED = 14;      // u32
constexpr uint32_t FR_FILE_SIZE = 18;     // u32
constexpr uint32_t FR_CHECKSUM = 22;      // u32
constexpr uint32_t FR_FLAGS = 26;         // u32
constexpr uint32_t FR_FLAGS2 = 30;        // u32
constexpr uint32_t FR_FOLDER_CODE = 34;   // u32
constexpr uint32_t FR_BASE_DATA_SET = 38; // u16
constexpr uint32_t FR_BASE_INDEX = 40;    // i32
constexpr uint32_t kFileRecordFixedSize = 44;
constexpr uint32_t kVersionBlockSize = 20;
constexpr uint32_t VB_VERSION_MS = 0, VB_VERSION_LS = 4, VB_UNREAD = 8, VB_LANGUAGE = 16;
constexpr uint32_t kVersionBlockUnreadSize = 8;  // bytes at VB_UNREAD, not read by the installer
constexpr uint32_t kFileTimesSize = 24;  // creation, last access, last write FILETIMEs

constexpr uint16_t FK_PATCH = 0x1;
constexpr uint16_t FK_UNINSTALLER = 0x2;

constexpr uint32_t FF_VERSION_CHECK = 0x2;
constexpr uint32_t FF_LANGUAGE_CHECK = 0x4;
constexpr uint32_t FF_FILE_TIMES = 0x8;
constexpr uint32_t FF_NO_RETURN = 0x10;
constexpr uint32_t FF_FROM_SETUP_FOLDER = 0x20;
constexpr uint32_t FF_ONLY_IF_MISSING = 0x40;
constexpr uint32_t FF_KEEP_ON_UNINSTALL = 0x80;
constexpr uint32_t FF_BESIDE_SETUP = 0x100;
constexpr uint32_t FF_FOLDER = 0x200;
constexpr uint32_t FF_SHARED = 0x400;
constexpr uint32_t FF_SCREEN_SAVER = 0x800;
constexpr uint32_t FF_REGISTER = 0x1000;
constexpr uint32_t FF_WINDOWS_MASK = 0xFE000;  // bits 13..19: system version bits >> 0
constexpr uint32_t FF_DOWNLOAD = 0x200000;
constexpr uint32_t FF_SHORTCUT_OPTION_1 = 0x400000;
constexpr uint32_t FF_SHORTCUT_OPTION_2 = 0x800000;
constexpr uint32_t FF_RUN_MOMENT_MASK = 0x07000000;  // bits 24..26
constexpr uint32_t FF_RUN_MOMENT_SHIFT = 24;
constexpr uint32_t FF_RUN_AFTER_RESTART = 0x80000000;  // bit 31

constexpr uint32_t FF2_SHOW_COMMAND_MASK = 0xF;
constexpr uint32_t FF2_READ_ONLY = 0x1000;
constexpr uint32_t FF2_REGISTRY_FILE = 0x2000;
constexpr uint32_t FF2_TYPE_LIBRARY = 0x4000;
constexpr uint32_t FF2_IN_USE_MASK = 0x30000;
constexpr uint32_t FF2_IN_USE_REPLACE_AT_RESTART = 0x0;
constexpr uint32_t FF2_IN_USE_RENAME = 0x10000;
constexpr uint32_t FF2_IN_USE_REFUSE = 0x20000;

// Folder codes (FR_FOLDER_CODE): the folder a record's target lies in.
constexpr uint32_t FC_INSTALL_TREE = 0;   // install folder + the stored name with its subfolders
constexpr uint32_t FC_WINDOWS = 1;
constexpr uint32_t FC_SHARED_SYSTEM = 2;  // where the system keeps shared files
constexpr uint32_t FC_FONTS = 3;
constexpr uint32_t FC_INSTALL = 4;        // install folder + the name part only
constexpr uint32_t FC_DESKTOP = 5;
constexpr uint32_t FC_COMMON_DESKTOP = 6;
constexpr uint32_t FC_TEMP = 7;
constexpr uint32_t FC_CUSTOM = 8;
constexpr uint32_t FC_DOCUMENTS = 9;
constexpr uint32_t FC_APP_DATA = 10;

// Record strings by number.
constexpr int FS_STORED_NAME = 0;
constexpr int FS_ARGUMENTS = 8;
constexpr int FS_CUSTOM_FOLDER = 9;

// Windows version bits (the running system's bit; file records carry a mask of them).
constexpr uint32_t WV_95 = 0x2000;
constexpr uint32_t WV_98 = 0x4000;
constexpr uint32_t WV_ME = 0x8000;
constexpr uint32_t WV_NT4 = 0x10000;
constexpr uint32_t WV_2000 = 0x20000;
constexpr uint32_t WV_XP = 0x40000;
constexpr uint32_t WV_NEWER_NT = 0x80000;
constexpr uint32_t WV_ALL = 0xFE000;

// Offset of a record's strings, after the optional version block and file times.
inline uint32_t file_record_strings_offset(uint32_t flags) {
  uint32_t off = kFileRecordFixedSize;
  if (flags & (FF_VERSION_CHECK | FF_LANGUAGE_CHECK)) off += kVersionBlockSize;
  if (flags & FF_FILE_TIMES) off += kFileTimesSize;
  return off;
}

// ---- Data volumes --------------------------------------------------------------------------
constexpr uint32_t kVolumeSizeWordSize = 4;  // each volume starts with u32 data size
// Volume n (1, 2, ...) is the setup file's path with its extension replaced by this (wsprintf /
// printf format with n), or with it appended when the name has no extension.
constexpr char kVolumeSuffixFormat[] = ".D%2.2d";

}  // namespace fmt
