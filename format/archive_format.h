// format/ owns the archive format: ids, layouts, checksum, scrambling (writer and readers).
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
// SHA-256 digests of the stored contents of downloaded files (newer readers only; older ones
// pass over it): u32 count, then count x {i32 download number, 32-byte digest}.
constexpr uint16_t BLK_DOWNLOAD_DIGESTS = 0x1447;
constexpr uint32_t kDigestCountSize = 4, kDigestSize = 32, kDigestEntrySize = 4 + 32;
// SHA-256 digests of the data volume files (setup.D01, ...), each over the whole file with its
// size word (newer readers only; older ones pass over it): u32 count, then count x {i32 volume
// number, 32-byte digest}, the layout of the download digests.
constexpr uint16_t BLK_VOLUME_DIGESTS = 0x1449;
// Values of the product's entry in the list of installed programs beyond "DisplayName" and
// "UninstallString" (per data set; older readers pass over it): u16 count, then the entries
// {u16 entry length (this field included), u8 kind (UEK_*), NUL-terminated value name, data}.
constexpr uint16_t BLK_UNINSTALL_VALUES = 0x1448;
constexpr uint32_t kUninstallValueFixedSize = 3;  // u16 length + u8 kind
constexpr uint8_t UEK_TEXT = 1;               // data: NUL-terminated text (macros expanded); REG_SZ
constexpr uint8_t UEK_NUMBER = 2;             // data: u32; REG_DWORD
constexpr uint8_t UEK_INSTALLED_SIZE = 3;     // no data; REG_DWORD, KiB installed by this setup
constexpr uint8_t UEK_INSTALL_FOLDER = 4;     // no data; REG_SZ, the install folder
constexpr uint8_t UEK_UNINSTALLER = 5;        // data: NUL-terminated arguments; REG_SZ, the
                                              // uninstaller path, quoted and followed by a
                                              // space and the arguments when there are some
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
constexpr uint32_t LF_HEIGHT = 0, LF_WEIGHT = 16, LF_ITALIC = 20, LF_CHARSET = 23, LF_PITCH_AND_FAMILY = 27,
                   LF_FACE_NAME = 28;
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
constexpr uint32_t CR_CLASS = 0;       // u16 class code (CC_*)
constexpr uint32_t CR_ID = 2;          // u16 control identifier
constexpr uint32_t CR_STYLE = 4;       // u32 window style
constexpr uint32_t CR_EX_STYLE = 8;    // u32 extended window style
constexpr uint32_t CR_FLAGS = 12;      // u32 control flags (CRF_*)
constexpr uint32_t CR_LEFT = 16, CR_TOP = 20, CR_RIGHT = 24, CR_BOTTOM = 28;  // i32 pixels
// Control flags.
constexpr uint32_t CRF_EDIT_LIKE = 0x1;  // rich text that uses the edit colours and takes focus
// Class codes of control records; any other code creates no control.
constexpr uint16_t CC_STATIC = 1;
constexpr uint16_t CC_EDIT = 2;
constexpr uint16_t CC_PUSH_BUTTON = 3;
constexpr uint16_t CC_CHECK_BOX = 4;
constexpr uint16_t CC_RADIO_BUTTON = 5;
constexpr uint16_t CC_GROUP_BOX = 6;
constexpr uint16_t CC_PROGRESS = 12;
constexpr uint16_t CC_RICH_TEXT = 15;

// ---- Page layout (in the header, at the offsets of HDR_PAGE_LAYOUTS) -----------------------
// 56 bytes, then (as the writer places them) its page and header-band control records.
constexpr uint32_t PL_FLAGS = 0;            // u32 (PLF_*)
constexpr uint32_t PL_PAGE_COLOR = 4;       // COLORREF, -1 = system button face
constexpr uint32_t PL_TEXT_COLOR = 8;       // COLORREF, -1 = unchanged
constexpr uint32_t PL_EDIT_COLOR = 12;      // COLORREF, -1 = system window colour
constexpr uint32_t PL_SIDE_WIDTH = 16;      // i32, 0 = no side panel
constexpr uint32_t PL_SIDE_COLOR = 20;      // COLORREF
constexpr uint32_t PL_SIDE_PICTURE = 24;    // u32 picture number, 0 = none
constexpr uint32_t PL_BAND_HEIGHT = 28;     // i32, 0 = no header band
constexpr uint32_t PL_BAND_COLOR = 32;      // COLORREF
constexpr uint32_t PL_BAND_TEXT_COLOR = 36; // COLORREF, -1 = unchanged
constexpr uint32_t PL_BAND_PICTURE = 40;    // u32 picture number, 0 = none
constexpr uint32_t PL_PAGE_CONTROL_COUNT = 44;  // u16
constexpr uint32_t PL_BAND_CONTROL_COUNT = 46;  // u16
constexpr uint32_t PL_PAGE_CONTROLS = 48;   // u32 offset from the start of the layout
constexpr uint32_t PL_BAND_CONTROLS = 52;   // u32 offset from the start of the layout
constexpr uint32_t kPageLayoutSize = 56;
constexpr uint32_t kNoColor = 0xFFFFFFFF;   // "system colour" in colour fields
// Layout flags.
constexpr uint32_t PLF_SIDE_LINE = 0x10;        // etched line along the side panel's right edge
constexpr uint32_t PLF_SIDE_CENTER = 0x20;      // side picture centred in the panel
constexpr uint32_t PLF_SIDE_FRAME = 0x40;       // sunken frame around the side picture
constexpr uint32_t PLF_BAND_LINE = 0x100;       // etched line along the band's bottom edge
constexpr uint32_t PLF_BAND_CENTER_Y = 0x200;   // band picture centred vertically
constexpr uint32_t PLF_BAND_FRAME = 0x400;      // sunken frame around the band picture
constexpr uint32_t PLF_BAND_RIGHT = 0x800;      // band picture at the right-hand side

// Page types (bytes of a page sequence).
constexpr uint8_t PAGE_WELCOME = 0, PAGE_INFORMATION = 1, PAGE_LICENCE = 2, PAGE_DIRECTORY = 3,
                  PAGE_CONFIRMATION = 4, PAGE_PROGRESS = 5, PAGE_END = 6, PAGE_VERSION = 10,
                  PAGE_LANGUAGE = 13, PAGE_BLANK = 14;

// ---- Picture list (block 0x1436): u32 count, count x u32 offsets (0 = absent), packed DIBs --
constexpr uint32_t kPictureListCountSize = 4;
constexpr uint32_t kBitmapInfoHeaderSize = 40;
constexpr uint32_t kBitmapFileHeaderSize = 14;  // background pictures start with one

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
constexpr uint32_t FF_OPEN_DOCUMENT = 0x08000000;  // open with the associated program
constexpr uint32_t FF_WAIT = 0x10000000;           // program: wait until it ends
constexpr uint32_t FF_DELETE_AFTER_RUN = 0x20000000;  // with FF_WAIT: delete the program file
constexpr uint32_t FF_ASK_FIRST = 0x40000000;
// Shortcuts: FF_SHORTCUT_OPTION_1 menu shortcuts for all users, _2 desktop shortcut for all
// users; FF_KEEP_ON_UNINSTALL: made but not recorded for uninstalling.

constexpr uint32_t FF2_SHOW_COMMAND_MASK = 0xF;
constexpr uint32_t FF2_MENU_SHOW_MASK = 0x3;     // show mode of the menu shortcuts
constexpr uint32_t FF2_DESKTOP_SHOW_SHIFT = 2;   // show mode of the desktop shortcut: bits 2..3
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
constexpr int FS_MENU_FOLDERS = 1;   // menu folder texts separated by ';'
constexpr int FS_MENU_NAME = 2;
constexpr int FS_MENU_ARGUMENTS = 3;
constexpr int FS_MENU_ICON = 4;
constexpr int FS_DESKTOP_NAME = 5;
constexpr int FS_DESKTOP_ARGUMENTS = 6;
constexpr int FS_DESKTOP_ICON = 7;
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

// ---- Registry entries (block 0x1441, scrambled with kScrambleBaseRegistry) ------------------
// Unscrambled: u16 entry count, then the entries one after the other, no alignment. Entry:
// u32 root index, u8 flags, then three NUL-terminated texts: key path, value name (empty: the
// default value, or the whole key for a deletion), data text (macros expanded).
constexpr uint32_t kEntryCountSize = 2;  // u16 count of the registry, INI and file-patch blocks
constexpr uint32_t RE_ROOT = 0;          // u32
constexpr uint32_t RE_FLAGS = 4;         // u8
constexpr uint32_t RE_KEY = 5;           // the texts begin here
constexpr uint32_t kRegistryEntryFixedSize = 5;
constexpr uint8_t REF_ONLY_IF_MISSING = 0x01;
constexpr uint8_t REF_NUMBER = 0x02;     // decimal text, written as REG_DWORD
constexpr uint8_t REF_DELETE = 0x04;
// Root indexes (any other index: HKEY_CURRENT_USER).
constexpr uint32_t RR_CLASSES_ROOT = 0;
constexpr uint32_t RR_CURRENT_USER = 1;
constexpr uint32_t RR_LOCAL_MACHINE = 2;
constexpr uint32_t RR_USERS = 3;
constexpr uint32_t RR_MACHINE_IF_WRITABLE = 4;  // HKEY_LOCAL_MACHINE when writable, else HKCU
// Data that begins with this (any letter case) is binary: hex pairs separated by , or space.
constexpr char kHexDataPrefix[] = ":hex:";
constexpr uint32_t kHexDataPrefixSize = 5;

// ---- INI entries (block 0x1440, scrambled with kScrambleBaseIni) ----------------------------
// Unscrambled: u16 entry count, then the entries. Entry: u8 flags, then four NUL-terminated
// texts: file name (a stored file name or a path text with macros), section, key, value text
// (macros expanded).
constexpr uint32_t IE_FLAGS = 0;  // u8
constexpr uint32_t IE_FILE = 1;   // the texts begin here
constexpr uint32_t kIniEntryFixedSize = 1;
constexpr uint8_t IEF_ONLY_IF_EMPTY = 0x01;

// ---- File patches (block 0x1442, scrambled with kScrambleBaseFilePatch) ---------------------
// Unscrambled: u16 patch count, then the patches. Patch: i32 write position (-1 none), u32
// pattern length, u32 not read, u8 flags, NUL-terminated file name, NUL-terminated text
// (macros expanded; its NUL is not written), then pattern length raw bytes.
constexpr uint32_t FP_POSITION = 0;        // i32
constexpr uint32_t FP_PATTERN_LENGTH = 4;  // u32
constexpr uint32_t FP_UNUSED = 8;          // u32
constexpr uint32_t FP_FLAGS = 12;          // u8
constexpr uint32_t FP_FILE = 13;           // the texts begin here
constexpr uint32_t kFilePatchFixedSize = 13;
constexpr int32_t kNoPatchPosition = -1;
constexpr uint8_t FPF_APPEND = 0x08;       // at the end; the file is created when missing
constexpr uint8_t FPF_NEW_LINE = 0x10;     // with FPF_APPEND: start on a new line
// The pattern search reads a window that slides by half its size.
constexpr uint32_t kPatchWindowSize = 32768;
constexpr uint32_t kPatchWindowStep = 16384;

// ---- Uninstall data (appended to the installed uninstaller) ---------------------------------
// Blocks with the archive's 8-byte head. A string is u16 length then its bytes, no NUL.
constexpr uint16_t UB_FILES = 0x1235;          // u32 count, file entries
constexpr uint16_t UB_SHORTCUTS = 0x1236;      // u32 count, shortcut entries
constexpr uint16_t UB_REGISTRY_KEYS = 0x1237;  // u32 count, {u32 root handle, string key path}
constexpr uint16_t UB_TEXTS = 0x1238;          // u16 count, NUL-terminated texts (UT_*)
constexpr uint16_t UB_SETTINGS = 0x123A;       // three u32 (copied, not read by the installer)
constexpr uint32_t kUninstallCountSize = 4;
// Shortcut entry: u8 depth, string folder, string actual folder (or empty), string name.
constexpr uint32_t kShortcutDepthSize = 1;
// File entry: string folder ("." or ".\sub" below the uninstaller folder), string name, u8 flags.
constexpr uint8_t UFE_SHARED = 0x01;
constexpr uint8_t UFE_FONT = 0x02;
constexpr uint8_t UFE_REGISTERED = 0x04;
constexpr uint8_t UFE_NOT_IN_USE = 0x08;
// The uninstaller's texts (record 0x1238) by number; an empty or missing text is the
// uninstaller's English default. "%s" stands for the product name (text UT_PRODUCT).
enum UninstallText {
  UT_PRODUCT = 0,          // the product name
  UT_CAPTION = 1,          // window title and message caption: "%s Uninstall"
  UT_ASK_TITLE = 2,        // first page: header title
  UT_ASK_SUBTITLE = 3,
  UT_ASK_TEXT = 4,
  UT_PROGRESS_TITLE = 5,   // progress page
  UT_PROGRESS_SUBTITLE = 6,
  UT_DONE_TITLE = 7,       // result page
  UT_DONE_TEXT = 8,
  UT_RESTART_TEXT = 9,     // result page when files wait for the next start of Windows
  UT_RESTART_NOW = 10,     // its check box
  UT_IN_USE = 11,          // message: a file in use (%s: its path), Retry or Cancel
  UT_DAMAGED = 12,         // message: the uninstall data is damaged, nothing removed
  UT_BUTTON_REMOVE = 13,
  UT_BUTTON_CANCEL = 14,
  UT_BUTTON_FINISH = 15,
  UT_COUNT = 16
};

}  // namespace fmt
