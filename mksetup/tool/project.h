// mksetup/tool/ owns the authoring tool: project file, build, inspect.
// The project: what a project file describes, after parsing and checking, before any file is
// read. The build (build.h) turns it into a setup program; the parser (project_file.cpp) fills
// it from TOML. Paths here are as written in the project; sources are resolved against
// Project::source_root.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "sysconfig_records.h"

namespace mkt {

// A located error in the project file: "file:line:column: message".
struct ProjectError : std::runtime_error {
  std::string file;
  int line = 0, column = 0;
  ProjectError(const std::string& f, int l, int c, const std::string& m)
      : std::runtime_error(m), file(f), line(l), column(c) {}
  std::string located() const;
};

// A failure of the build that is the input's fault (missing source file, file too large...):
// exit code 1 with this message.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ShortcutEntry {
  std::string menu_folders, menu_name, menu_arguments, menu_icon;
  std::string desktop_name, desktop_arguments, desktop_icon;
  uint16_t icon_index = 0;
  uint32_t menu_show = 0, desktop_show = 0;  // 2-bit show modes
  bool menu_all_users = false, desktop_all_users = false;
};

struct RunEntry {
  uint32_t moment = 0;  // 0 never .. 4 launch option
  bool document = false, wait = false, delete_after = false, ask = false, after_restart = false;
  std::string arguments;
};

// One [[files]] entry: a source (file, folder or glob) and the record fields every file it
// yields gets.
struct FileEntry {
  int line = 0, column = 0;  // of the entry, for messages
  bool folder_record = false;  // kind = "folder": no source, name is the folder
  std::string source;          // relative to the source root (or absolute)
  bool recursive = true;
  bool follow_links = false;          // walks follow symbolic links (never into a folder being walked)
  bool allow_outside_folder = false;  // stored names and shortcut texts may leave their folder
  std::vector<std::string> exclude;
  std::string target;  // prefix of the stored names, backslash-separated
  std::string name;    // stored name of a single file (replaces its file name)
  uint32_t folder_code = fmt::FC_INSTALL_TREE;
  std::string custom_folder;
  uint32_t flags = 0;   // FF_* other than versions and times (computed in the build)
  uint32_t flags2 = 0;
  uint32_t windows = fmt::WV_ALL;
  bool check_version = false, check_language = false;
  std::optional<std::pair<uint32_t, uint32_t>> version;  // explicit MS, LS
  std::optional<uint32_t> language;                      // explicit language id
  bool file_times = false;
  std::optional<uint64_t> fixed_time;  // FILETIME given by the project (else the file's mtime)
  std::optional<ShortcutEntry> shortcut;
  std::optional<RunEntry> run;
  std::optional<mks::Compression> compression;  // else the project's file compression
  // A patch record: the file is rebuilt from the record `patch_base` (a stored name) of data
  // set patch_base_data_set by a binary patch instead of being stored whole.
  int patch_base_data_set = -1;
  std::string patch_base;
};

struct UninstallEntry {
  std::vector<mks::UninstallKey> remove_keys;
  std::array<uint32_t, 3> settings{2, 0, 0};
};

struct DataSetEntry {
  int line = 0, column = 0;
  std::string display_name;  // with the language list already put in front
  std::string product_name, default_folder;
  uint16_t flags = fmt::DSF_FOLDER_CHANGEABLE;
  uint32_t wizard_flags = 0;
  uint32_t folder_root = 2;
  std::string folder_key, folder_value, folder_ini_file, folder_ini_section, folder_ini_key;
  std::vector<uint8_t> pages;
  std::string source_root;  // absolute folder the file sources are resolved against
  // Texts the project sets, by group and number; the defaults fill the rest.
  std::map<std::pair<int, int>, std::string> texts;
  std::vector<FileEntry> files;
  std::vector<mks::RegistryEntryRecord> registry;
  std::vector<mks::IniEntryRecord> ini;
  std::vector<mks::FilePatchRecord> file_patches;
  // Uninstall data (block 0x1445): given, or by default (the product's uninstall key under
  // both roots) when the setup has an uninstaller record and the data set makes the key.
  std::optional<UninstallEntry> uninstall;
  bool uninstall_off = false;
  // The entry in the list of installed programs: "DisplayVersion", "Publisher", "URLInfoAbout".
  std::string version, publisher, url;
  // The uninstaller's texts by number (fmt::UT_*); the others are its English defaults.
  std::map<int, std::string> uninstaller_texts;
};

// Code signing of the written setup program. The password is never part of the project: it
// is read from the environment variable named here when the signer runs.
struct SigningSettings {
  std::string pkcs12;        // the certificate and its key (a PKCS#12 file)
  std::string password_env;  // name of the variable that holds its password ("" = none)
  std::string description;   // shown by Windows with the signature
  std::string url;           // the publisher's address, shown with it
  std::string timestamp;     // RFC 3161 time-stamping address ("" = no time stamp)
  // Where the settings come from, for located messages: the [signing] table of the project
  // (line > 0) or the command line.
  std::string file;
  int line = 0, column = 0;
};

struct Project {
  std::string path;         // the project file
  std::vector<std::string> text_files;  // files read into texts while parsing (licence ...)
  std::string base_dir;     // its folder: relative paths in the project start here
  std::string title;
  mks::SetupHeader header;  // flags, colours, font, key, required file, check bytes...
  mks::Compression block_compression{mks::Method::Deflate, 9};
  mks::Compression file_compression{mks::Method::Deflate, 9};
  std::vector<DataSetEntry> data_sets;
  std::optional<std::pair<uint16_t, uint16_t>> forced_page;  // page type, data set
  std::string module_path, module_data_path;
  std::string uninstaller_path;      // image of block 0x143f (empty: none, or bundled)
  bool bundled_uninstaller = false;  // the uninstaller of this system (BuildOptions::uninstaller)
  std::string uninstaller_name;      // stored name of the uninstaller record (empty: none)
  uint32_t uninstaller_folder = fmt::FC_INSTALL;
  uint32_t first_volume_size = 0, volume_size = 0;  // 0, 0: one file
  uint32_t marker_offset = fmt::kDefaultMarkerOffset;
  std::string title_text;  // block 0x1438 (empty: none)
  std::string download_folder;  // where the <number>.bin files go (empty: beside the output)
  std::vector<std::string> pictures;  // .bmp files of picture numbers 1, 2, ...
  bool default_pictures = false;      // no 'pictures' with the default look: the built-in two
  struct Background {
    std::string path;
    int32_t width = 0, height = 0;  // the screen resolution it is meant for
  };
  std::vector<Background> backgrounds;
  bool has_title_style = false;
  std::array<uint8_t, fmt::kTitleStyleSize> title_style{};
  std::optional<SigningSettings> signing;  // [signing]: sign the setup program
};

// Reads and checks a project file. Throws ProjectError (located) for every fault of the file.
Project load_project(const std::string& path);
// The same from text (tests); `path` names it in messages and gives the base folder.
Project parse_project(const std::string& text, const std::string& path);

// Names used in the project file, shared by the parser, inspect and the docs.
const char* folder_code_name(uint32_t code);
// "stored", "deflate:6", "bzip2:9" -> compression; false when the text is not one.
bool parse_compression(const std::string& text, mks::Compression& out);
std::string compression_text(mks::Compression c);
// A name an environment variable can have: letters, digits and '_', not starting with a digit.
bool valid_variable_name(const std::string& name);

}  // namespace mkt
