// The build of a setup program from a project: scanning the sources, compressing the contents
// (content_store), laying out records and blocks (archive writer) and writing the files.
#include "build.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "default_texts.h"
#include "delta.h"
#include "downloads.h"
#include "format/bytes.h"
#include "format/checksum.h"
#include "file_scan.h"
#include "pictures.h"
#include "setup_reader.h"
#include "sha256.h"
#include "signing.h"
#include "volume_digests.h"
#include "safe_names.h"
#include "temp_files.h"
#include "version_resource.h"

namespace fs = std::filesystem;

namespace mkt {

namespace {

// File contents are always a stream; "stored" for files means deflate without compression.
mks::Compression file_method(mks::Compression c) {
  if (c.method == mks::Method::Stored) return {mks::Method::Deflate, 0};
  return c;
}

uint64_t file_mtime_filetime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw InputError("cannot read the time of " + path);
  return (static_cast<uint64_t>(st.st_mtime) + 11644473600ull) * 10000000ull;
}

std::string where_of(const Project& p, int line, int column) {
  return p.path + ":" + std::to_string(line) + ":" + std::to_string(column);
}

// One record of a data set's file list and the contents it needs (-1: none).
struct PlannedRecord {
  mks::FileRecord record;
  long content = -1;
  std::string source;  // the source file ("" for folders and the uninstaller)
  size_t piece = 0;    // where in the data area its contents lie (AreaLayout::pieces)
};

// A patch record waiting for its base record (known once every list is planned).
struct PendingPatch {
  size_t data_set, index;
  const FileEntry* entry;
  std::string where;
};

struct Plan {
  std::vector<ContentJob> jobs;
  std::map<std::pair<std::string, std::pair<int, int>>, long> job_index;  // dedup
  std::vector<std::vector<PlannedRecord>> lists;  // per data set
  std::vector<PendingPatch> patches;

  // Contents are shared by records with the same source and compression; downloaded ones
  // are kept apart, since they go to files of their own.
  long content_for(const std::string& path, mks::Compression c, bool download = false) {
    auto key = std::make_pair((download ? "\x01" : "") + path,
                              std::make_pair(static_cast<int>(c.method), c.level));
    auto it = job_index.find(key);
    if (it != job_index.end()) return it->second;
    jobs.push_back({path, c, nullptr});
    long i = static_cast<long>(jobs.size() - 1);
    job_index[key] = i;
    return i;
  }
};

mks::FileRecord record_for(const FileEntry& entry, const ScannedFile& file,
                           const std::string& where) {
  mks::FileRecord r;
  r.flags = entry.flags | entry.windows;
  r.flags2 = entry.flags2;
  r.folder_code = entry.folder_code;
  if (entry.folder_record) r.flags |= fmt::FF_FOLDER;
  if (entry.check_version) r.flags |= fmt::FF_VERSION_CHECK;
  if (entry.check_language) r.flags |= fmt::FF_LANGUAGE_CHECK;
  if (entry.check_version || entry.check_language) {
    VersionInfo vi;
    bool from_file = !file.path.empty() && read_version_resource(file.path, vi);
    if (entry.version) {
      vi.version_ms = entry.version->first;
      vi.version_ls = entry.version->second;
    } else if (entry.check_version && !from_file) {
      throw InputError(where + ": " + file.path +
                       " has no version resource; check_version needs one (or 'version')");
    }
    if (entry.language) {
      vi.language = static_cast<uint16_t>(*entry.language);
    } else if (entry.check_language && !vi.has_language) {
      throw InputError(where + ": " + file.path +
                       " has no translation in its version resource; check_language needs "
                       "one (or 'language')");
    }
    r.version_ms = vi.version_ms;
    r.version_ls = vi.version_ls;
    r.language = vi.language;
  }
  if (entry.file_times) {
    r.flags |= fmt::FF_FILE_TIMES;
    uint64_t t = entry.fixed_time ? *entry.fixed_time : file_mtime_filetime(file.path);
    r.times = {t, t, t};
  }
  if (entry.run) {
    const RunEntry& run = *entry.run;
    r.flags |= (run.moment << fmt::FF_RUN_MOMENT_SHIFT) & fmt::FF_RUN_MOMENT_MASK;
    if (run.document) r.flags |= 0x08000000;
    if (run.wait) r.flags |= 0x10000000;
    if (run.delete_after) r.flags |= 0x30000000;
    if (run.ask) r.flags |= 0x40000000;
    if (run.after_restart) r.flags |= fmt::FF_RUN_AFTER_RESTART;
  }
  std::vector<std::string> s(10);
  s[fmt::FS_STORED_NAME] = file.stored_name;
  if (entry.shortcut) {
    const ShortcutEntry& sc = *entry.shortcut;
    s[1] = sc.menu_folders;
    s[2] = sc.menu_name;
    s[3] = sc.menu_arguments;
    s[4] = sc.menu_icon;
    s[5] = sc.desktop_name;
    s[6] = sc.desktop_arguments;
    s[7] = sc.desktop_icon;
    r.icon_index = sc.icon_index;
    if (sc.menu_all_users) r.flags |= fmt::FF_SHORTCUT_OPTION_1;
    if (sc.desktop_all_users) r.flags |= fmt::FF_SHORTCUT_OPTION_2;
    r.flags2 = (r.flags2 & ~fmt::FF2_SHOW_COMMAND_MASK) | (sc.menu_show & 3) |
               ((sc.desktop_show & 3) << 2);
  }
  if (entry.run) s[fmt::FS_ARGUMENTS] = entry.run->arguments;
  s[fmt::FS_CUSTOM_FOLDER] = entry.custom_folder;
  size_t used = 1;
  for (size_t i = 0; i < s.size(); i++)
    if (!s[i].empty()) used = i + 1;
  s.resize(used);
  r.strings = s;
  return r;
}

mks::Bytes read_input(const std::string& path, const char* what) {
  try {
    return mks::read_file(path);
  } catch (const std::exception&) {
    throw InputError(std::string("cannot read the ") + what + ": " + path);
  }
}

bool has_contents(const mks::FileRecord& r) {
  return !(r.flags & (fmt::FF_FOLDER | fmt::FF_BESIDE_SETUP | fmt::FF_FROM_SETUP_FOLDER));
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Plan plan(const Project& p) {
  Plan plan;
  for (size_t d = 0; d < p.data_sets.size(); d++) {
    const DataSetEntry& ds = p.data_sets[d];
    std::vector<PlannedRecord> list;
    if (!p.uninstaller_name.empty()) {
      PlannedRecord u;
      u.record.kind = fmt::FK_UNINSTALLER;
      u.record.folder_code = p.uninstaller_folder;
      u.record.strings = {p.uninstaller_name};
      // The image comes from its own block; the record's contents are an empty stream.
      u.content = plan.content_for("", file_method(p.file_compression));
      list.push_back(u);
    }
    std::set<std::string> names;
    for (const FileEntry& entry : ds.files) {
      std::string where = where_of(p, entry.line, entry.column);
      for (const ScannedFile& f : scan_files(entry, ds.source_root, where)) {
        // Names from the disk may hold backslashes of their own ("..\\x" is a valid Linux name).
        if (const char* why = entry.allow_outside_folder ? nullptr : path_escape_reason(f.stored_name))
          throw InputError(where + ": the stored name " + f.stored_name + " of " + f.path + " " +
                           why + ": it would be written outside its folder; set "
                           "allow_outside_folder = true if that is meant");
        std::string key = std::to_string(entry.folder_code) + "|" + lower(entry.custom_folder) +
                          "|" + lower(f.stored_name);
        if (!names.insert(key).second)
          throw InputError(where + ": two files of data set " + std::to_string(d) +
                           " have the stored name " + f.stored_name + " in the same folder");
        PlannedRecord pr;
        pr.record = record_for(entry, f, where);
        pr.source = f.path;
        if (entry.patch_base_data_set >= 0) {
          plan.patches.push_back({d, list.size(), &entry, where});
        } else if (!entry.folder_record) {
          pr.record.file_size = static_cast<uint32_t>(f.size);
          if (has_contents(pr.record)) {
            pr.content = plan.content_for(f.path, file_method(entry.compression ? *entry.compression
                                                                               : p.file_compression),
                                          (pr.record.flags & fmt::FF_DOWNLOAD) != 0);
          } else {
            // Not in the archive, but verified after copying: size and checksum of the source.
            std::FILE* in = std::fopen(f.path.c_str(), "rb");
            if (!in) throw InputError("cannot read " + f.path);
            std::vector<uint8_t> buf(1 << 20);
            uint32_t sum = 0;
            size_t n;
            while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
              sum = fmt::checksum_update(sum, buf.data(), n);
            std::fclose(in);
            pr.record.checksum = sum;
          }
        }
        list.push_back(pr);
      }
    }
    for (size_t i = 0; i < list.size(); i++) {
      list[i].record.base_data_set = static_cast<uint16_t>(d);
      list[i].record.base_index = static_cast<int32_t>(i);
    }
    plan.lists.push_back(std::move(list));
  }
  // Patch records: the binary patch from the base record's source to this file's.
  for (const PendingPatch& pp : plan.patches) {
    const FileEntry& entry = *pp.entry;
    size_t bd = static_cast<size_t>(entry.patch_base_data_set);
    if (bd >= plan.lists.size())
      throw InputError(pp.where + ": patch_from names data set " + std::to_string(bd) +
                       ", which does not exist");
    long base = -1;
    for (size_t i = 0; i < plan.lists[bd].size(); i++) {
      const PlannedRecord& b = plan.lists[bd][i];
      if (!b.record.strings.empty() && lower(b.record.strings[0]) == lower(entry.patch_base) &&
          !b.source.empty() && !(b.record.kind & fmt::FK_PATCH))
        base = static_cast<long>(i);
    }
    if (base < 0)
      throw InputError(pp.where + ": data set " + std::to_string(bd) + " has no file " +
                       entry.patch_base + " to patch from");
    PlannedRecord& pr = plan.lists[pp.data_set][pp.index];
    mks::Bytes from = read_input(plan.lists[bd][base].source, "patch base");
    mks::Bytes to = read_input(pr.source, "patched file");
    auto contents = std::make_shared<mks::Bytes>(mks::encode_delta(from, to));
    pr.record = mks::patch_record(pr.record, to, static_cast<uint16_t>(bd),
                                  static_cast<int32_t>(base), *contents);
    plan.jobs.push_back({"", {}, contents});
    pr.content = static_cast<long>(plan.jobs.size() - 1);
  }
  return plan;
}

// The file data area: stored contents one after another. A content may appear more than
// once, when a data set needs it again in a volume it has already left.
struct AreaPiece {
  size_t content;
  uint64_t position;
};
struct AreaLayout {
  std::vector<AreaPiece> pieces;  // in position order
  uint64_t size = 0;
};

// The volume a data position lies in: volume 0 holds `first` bytes, each further one `each`
// (0: all the rest in volume 1). Without a split everything is volume 0.
uint64_t volume_of(uint64_t position, uint32_t first, uint32_t each) {
  if (first == 0 && each == 0) return 0;
  if (position < first) return 0;
  return each == 0 ? 1 : 1 + (position - first) / each;
}

// Lays out the contents (sets pl's records' pieces). Every data set reads its records in list
// order, seeking forward through the volumes: a record's contents must start in the volume
// where the previous record's ended, or a later one.
AreaLayout lay_out_area(Plan& pl, const std::vector<StoredContent>& contents,
                        const std::vector<bool>& downloaded, uint32_t first, uint32_t each) {
  AreaLayout layout;
  std::vector<std::vector<size_t>> pieces_of(contents.size());
  auto place = [&](size_t c) {
    layout.pieces.push_back({c, layout.size});
    layout.size += contents[c].stored_size;
    if (layout.pieces.back().position > 0x7FFFFFFFull || layout.size > 0xFFFFFFFFull)
      throw InputError("the compressed contents exceed 2 GiB, more than a setup can address "
                       "(data positions are 32-bit signed)");
    pieces_of[c].push_back(layout.pieces.size() - 1);
    return layout.pieces.size() - 1;
  };
  bool split = first != 0 || each != 0;
  if (!split)
    for (size_t c = 0; c < contents.size(); c++)
      if (!downloaded[c]) place(c);
  for (auto& list : pl.lists) {
    uint64_t open_volume = 0;
    for (PlannedRecord& pr : list) {
      if (pr.content < 0 || downloaded[pr.content]) continue;
      size_t c = static_cast<size_t>(pr.content);
      long chosen = -1;
      for (size_t k : pieces_of[c])
        if (volume_of(layout.pieces[k].position, first, each) >= open_volume) {
          chosen = static_cast<long>(k);
          break;
        }
      pr.piece = chosen >= 0 ? static_cast<size_t>(chosen) : place(c);
      const AreaPiece& at = layout.pieces[pr.piece];
      uint64_t stored = contents[c].stored_size;
      open_volume = volume_of(at.position + (stored ? stored - 1 : 0), first, each);
    }
  }
  return layout;
}

mks::DataSetRecord data_set_record(const Project& p, const DataSetEntry& ds) {
  mks::DataSetRecord r;
  r.flags = ds.flags;
  r.wizard_flags = ds.wizard_flags;
  r.product_name = ds.product_name;
  r.display_name = ds.display_name;
  r.default_folder = ds.default_folder;
  r.folder_root = ds.folder_root;
  r.folder_key = ds.folder_key;
  r.folder_value = ds.folder_value;
  r.folder_ini_file = ds.folder_ini_file;
  r.folder_ini_section = ds.folder_ini_section;
  r.folder_ini_key = ds.folder_ini_key;
  r.page_sequence = ds.pages;
  auto it = ds.texts.find({fmt::GRP_GENERAL, 0});
  std::string title = it != ds.texts.end() ? it->second : p.title;
  TextLanguage language = text_language(ds.display_name);
  std::string product = ds.product_name.empty() ? default_product_name(language) : ds.product_name;
  for (int g = 0; g < fmt::kStringGroups; g++) r.groups[g] = default_texts(g, product, title, language);
  for (const auto& t : ds.texts) {
    auto& g = r.groups[t.first.first];
    if (g.size() <= static_cast<size_t>(t.first.second)) g.resize(t.first.second + 1);
    g[t.first.second] = t.second;
  }
  return r;
}

// The uninstaller's texts: the product name, then the project's own (empty: the defaults).
std::vector<std::string> uninstaller_texts(const DataSetEntry& ds) {
  std::vector<std::string> texts(1, ds.product_name);
  for (const auto& t : ds.uninstaller_texts) {
    if (texts.size() <= static_cast<size_t>(t.first)) texts.resize(t.first + 1);
    texts[t.first] = t.second;
  }
  return texts;
}

// The values of the entry in the list of installed programs besides its name and command.
std::vector<mks::UninstallValueRecord> uninstall_values(const DataSetEntry& ds) {
  std::vector<mks::UninstallValueRecord> v;
  auto text = [&](const char* name, const std::string& data) {
    if (!data.empty()) v.push_back({fmt::UEK_TEXT, name, data, 0});
  };
  text("DisplayVersion", ds.version);
  text("Publisher", ds.publisher);
  v.push_back({fmt::UEK_UNINSTALLER, "DisplayIcon", "", 0});
  v.push_back({fmt::UEK_INSTALL_FOLDER, "InstallLocation", "", 0});
  v.push_back({fmt::UEK_INSTALLED_SIZE, "EstimatedSize", "", 0});
  text("URLInfoAbout", ds.url);
  v.push_back({fmt::UEK_UNINSTALLER, "QuietUninstallString", "/S", 0});
  v.push_back({fmt::UEK_NUMBER, "NoModify", "", 1});
  v.push_back({fmt::UEK_NUMBER, "NoRepair", "", 1});
  return v;
}

// Output files under temporary names, renamed together at the end or removed.
class OutputSet {
 public:
  ~OutputSet() {
    for (auto& f : files_) {
      if (f.handle) std::fclose(f.handle);
      if (!f.committed) std::remove(f.temp.c_str());
      untrack_temp_file(f.temp);
    }
  }
  std::FILE* open(const std::string& final_path) {
    File f;
    f.final_path = final_path;
    f.temp = final_path + ".tmp" + std::to_string(getpid());
    track_temp_file(f.temp);
    f.handle = std::fopen(f.temp.c_str(), "wb");
    if (!f.handle)
      throw std::runtime_error("cannot create " + f.temp + ": " + std::strerror(errno));
    files_.push_back(f);
    return files_.back().handle;
  }
  // Closes every file (a failed close is a failed write).
  void close_all() {
    for (auto& f : files_) {
      if (!f.handle) continue;
      int rc = std::fclose(f.handle);
      f.handle = nullptr;
      if (rc != 0) throw std::runtime_error("cannot write " + f.temp + " (disk full?)");
    }
  }
  const std::string& temp_path(size_t i) const { return files_[i].temp; }
  void commit() {
    close_all();
    // The setup program (the first file) goes last, so a failed rename never leaves a setup
    // program without its volumes; files renamed before the failure are removed again.
    for (size_t k = 1; k <= files_.size(); k++) {
      File& f = files_[k % files_.size()];
      std::error_code ec;
      fs::rename(f.temp, f.final_path, ec);
      if (ec) {
        for (File& done : files_)
          if (done.committed) std::remove(done.final_path.c_str()), done.committed = false;
        throw std::runtime_error("cannot rename " + f.temp + " to " + f.final_path + ": " +
                                 ec.message());
      }
      f.committed = true;
    }
  }

 private:
  struct File {
    std::string final_path, temp;
    std::FILE* handle = nullptr;
    bool committed = false;
  };
  std::vector<File> files_;
};

// Signs the closed file at temp: the signer writes a new file beside it, which then takes its
// place. On failure the signer's file is gone and temp is left as it was (the output set
// removes it).
void sign_in_place(const SigningSettings& s, const std::string& tool, const std::string& temp) {
  std::string signed_temp = temp + ".signed";
  track_temp_file(signed_temp);
  try {
    sign_file(s, tool, temp, signed_temp);
  } catch (...) {
    untrack_temp_file(signed_temp);
    throw;
  }
  std::error_code ec;
  fs::rename(signed_temp, temp, ec);
  untrack_temp_file(signed_temp);
  if (ec) {
    fs::remove(signed_temp, ec);
    throw std::runtime_error("cannot rename " + signed_temp + ": " + ec.message());
  }
}

// The files a build reads, with what they are for messages.
std::vector<std::pair<std::string, std::string>> build_inputs(const Project& p, const Plan& pl,
                                                              const BuildOptions& o) {
  std::vector<std::pair<std::string, std::string>> in;
  in.emplace_back(p.path, "the project file");
  in.emplace_back(o.stub, "the stub");
  for (const std::string& t : p.text_files) in.emplace_back(t, "a text file of the project");
  for (const auto& list : pl.lists)
    for (const PlannedRecord& pr : list)
      if (!pr.source.empty()) in.emplace_back(pr.source, "the source of " + pr.record.strings[0]);
  if (!p.module_path.empty()) in.emplace_back(p.module_path, "the extension module");
  if (!p.module_data_path.empty()) in.emplace_back(p.module_data_path, "the module data");
  if (!p.uninstaller_path.empty()) in.emplace_back(p.uninstaller_path, "the uninstaller image");
  for (const std::string& pic : p.pictures) in.emplace_back(pic, "a picture");
  for (const auto& b : p.backgrounds) in.emplace_back(b.path, "a background picture");
  return in;
}

// An output path must be free or an ordinary file that is none of the inputs: a folder there
// would fail the final rename, and an input there would be overwritten by its own setup.
void check_output_path(const std::string& out, const char* what,
                       const std::vector<std::pair<std::string, std::string>>& inputs) {
  std::error_code ec;
  fs::file_status st = fs::status(out, ec);
  if (ec || !fs::exists(st)) return;
  if (!fs::is_regular_file(st))
    throw InputError(out + ": the " + std::string(what) + " cannot be written there: it is " +
                     (fs::is_directory(st) ? "a folder" : "not an ordinary file"));
  for (const auto& in : inputs)
    if (fs::equivalent(out, in.first, ec) && !ec)
      throw InputError(out + ": the " + std::string(what) + " would overwrite " + in.second +
                       " (" + in.first + ")");
}

void write_all(std::FILE* f, const void* p, size_t n) {
  if (n && std::fwrite(p, 1, n, f) != n)
    throw std::runtime_error("cannot write the setup file (disk full?)");
}

}  // namespace

BuildResult build_setup(const Project& p, const BuildOptions& o) {
  BuildResult result;
  if (p.data_sets.size() > static_cast<size_t>(fmt::kMaxDataSets))
    throw InputError("too many data sets: a setup holds at most 16");
  Plan pl = plan(p);
  const auto inputs = build_inputs(p, pl, o);
  check_output_path(o.output, "setup program", inputs);

  mks::Bytes stub = read_input(o.stub, "stub");
  if (stub.size() > p.marker_offset)
    throw InputError("the stub " + o.stub + " (" + std::to_string(stub.size()) +
                     " bytes) is larger than the marker offset " + std::to_string(p.marker_offset));
  mks::Bytes module, module_data, uninstaller;
  if (!p.module_path.empty()) module = read_input(p.module_path, "extension module");
  if (!p.module_data_path.empty()) module_data = read_input(p.module_data_path, "module data");
  if (!p.uninstaller_path.empty()) uninstaller = read_input(p.uninstaller_path, "uninstaller image");
  if (p.bundled_uninstaller) {
    std::string path = !o.uninstaller.empty()
                           ? o.uninstaller
                           : (fs::path(o.stub).parent_path() / "uninstall.exe").string();
    uninstaller = read_input(path, "uninstaller (uninstall.exe beside the stub, or --uninstaller)");
  }
  {
    uint64_t table = 0, table_size = 0;
    if (!uninstaller.empty() &&
        pe_certificate_table(uninstaller.data(), uninstaller.size(), table, table_size))
      result.warnings.push_back("the uninstaller image " + p.uninstaller_path +
                                " is signed; its signature will not survive the uninstall data "
                                "the setup appends to it (see docs/format.md, signatures)");
  }

  // Contents: compressed in parallel into spill files beside the output.
  fs::path out_path(o.output);
  std::string spill_base = (out_path.parent_path() / ("." + out_path.filename().string() +
                                                      ".spill" + std::to_string(getpid())))
                               .string();
  if (out_path.has_parent_path() && !fs::is_directory(out_path.parent_path())) {
    std::error_code ec;
    fs::create_directories(out_path.parent_path(), ec);
    if (ec)
      throw InputError("cannot create the output folder " + out_path.parent_path().string() +
                       ": " + ec.message());
  }
  ContentStore store(spill_base);
  Progress progress;
  progress.files_total = pl.jobs.size();
  for (const ContentJob& j : pl.jobs) {
    std::error_code ec;
    if (!j.path.empty()) progress.bytes_total += fs::file_size(j.path, ec);
  }
  std::vector<StoredContent> contents;
  {
    bool done = false;
    std::thread ticker;
    if (o.on_progress) {
      ticker = std::thread([&] {
        while (!done) {
          o.on_progress(progress);
          for (int i = 0; i < 10 && !done; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
      });
    }
    try {
      contents = store.compress_all(pl.jobs, o.jobs, &progress);
    } catch (...) {
      done = true;
      if (ticker.joinable()) ticker.join();
      throw;
    }
    done = true;
    if (ticker.joinable()) ticker.join();
    if (o.on_progress) o.on_progress(progress);
  }

  // Which contents are downloaded (they get numbers 1, 2, ... instead of data positions).
  std::vector<bool> downloaded(contents.size(), false);
  for (const auto& list : pl.lists)
    for (const PlannedRecord& pr : list)
      if (pr.content >= 0 && (pr.record.flags & fmt::FF_DOWNLOAD)) downloaded[pr.content] = true;
  // Downloaded contents get numbers 1, 2, ... instead of data positions.
  std::vector<uint64_t> position(contents.size());
  std::vector<mks::DownloadFile> downloads;
  for (size_t i = 0; i < contents.size(); i++)
    if (downloaded[i]) {
      position[i] = downloads.size() + 1;
      downloads.push_back({static_cast<int32_t>(position[i]), store.read(contents[i])});
    }
  // The data area: contents in the order of first use. The setup program opens data volumes
  // forward only, so with volumes each data set must find its contents, in record order, in
  // volumes that never go back; a shared content that would lie behind is stored once more.
  AreaLayout layout = lay_out_area(pl, contents, downloaded, p.first_volume_size, p.volume_size);
  uint64_t area = layout.size;
  result.data_bytes = area;

  mks::ArchiveWriter w;
  const mks::Compression bc = p.block_compression;
  mks::SetupHeader header = p.header;
  w.add_header(header, bc);
  if (!downloads.empty()) {
    if (p.header.download_base.empty())
      throw InputError("files with download = true need a 'download_base' in the project");
    std::string folder = p.download_folder.empty()
                             ? (out_path.has_parent_path() ? out_path.parent_path().string() : ".")
                             : p.download_folder;
    try {
      mks::publish_downloads(folder, p.header.download_base, downloads, header, w);
    } catch (const std::runtime_error& e) {
      throw InputError(std::string("cannot write the download files: ") + e.what());
    }
  }
  if (p.forced_page) w.add_forced_page(p.forced_page->first, p.forced_page->second);
  // A silent setup shows no page: it goes without the built-in pictures.
  const bool silent = (header.flags & fmt::HF_SILENT) != 0;
  std::vector<Bitmap> pictures;
  if (p.default_pictures && !silent) pictures = default_pictures();
  for (const std::string& path : p.pictures) pictures.push_back(load_bitmap(path));
  for (int k = 0; k < fmt::kPageTypes && !(silent && p.default_pictures); k++) {
    const mks::Bytes& l = header.page_layouts[k];
    for (uint32_t field : {24u, 40u})  // side-panel and header-band picture numbers
      if (l.size() >= 44 && fmt::get_u32(&l[field]) > pictures.size())
        throw InputError("the layout of page type " + std::to_string(k) + " shows picture " +
                         std::to_string(fmt::get_u32(&l[field])) + ", but the project has " +
                         std::to_string(pictures.size()) + " picture(s)");
  }
  if (!pictures.empty()) w.add_block(fmt::BLK_PICTURES, build_picture_list(pictures), bc);
  if (!p.backgrounds.empty()) {
    // The resolution list comes first; one background block per entry, in its order.
    mks::Bytes list;
    mks::put_u32(list, static_cast<uint32_t>(p.backgrounds.size()));
    for (const auto& b : p.backgrounds) {
      mks::put_u32(list, static_cast<uint32_t>(b.width));
      mks::put_u32(list, static_cast<uint32_t>(b.height));
    }
    w.add_block(fmt::BLK_RESOLUTIONS, list, bc);
    for (const auto& b : p.backgrounds) w.add_block(fmt::BLK_BACKGROUND, load_bitmap(b.path).file, bc);
  }
  if (p.has_title_style)
    w.add_block(fmt::BLK_TITLE_STYLE, mks::Bytes(p.title_style.begin(), p.title_style.end()), bc);
  if (!p.title_text.empty()) {
    mks::Bytes t(p.title_text.begin(), p.title_text.end());
    t.push_back(0);
    w.add_block(fmt::BLK_TITLE_TEXT, t, bc);
  }
  if (!p.module_path.empty()) w.add_module(module, p.header.check_bytes, bc);
  if (!p.module_data_path.empty()) w.add_block(fmt::BLK_MODULE_DATA, module_data, bc);
  // The image ends with an end head: the setup writes the uninstall data over those 8 bytes.
  if (!p.uninstaller_path.empty() || p.bundled_uninstaller)
    w.add_block(fmt::BLK_UNINSTALLER, mks::uninstaller_image(uninstaller), bc);
  for (size_t d = 0; d < p.data_sets.size(); d++) {
    const DataSetEntry& ds = p.data_sets[d];
    w.add_data_set(data_set_record(p, ds), bc);
    std::vector<mks::FileRecord> records;
    for (PlannedRecord& pr : pl.lists[d]) {
      if (pr.content >= 0) {
        const StoredContent& c = contents[pr.content];
        pr.record.data_position = static_cast<int32_t>(
            downloaded[pr.content] ? position[pr.content] : layout.pieces[pr.piece].position);
        pr.record.stored_size = static_cast<uint32_t>(c.stored_size);
        if (!(pr.record.kind & (fmt::FK_UNINSTALLER | fmt::FK_PATCH))) {
          pr.record.file_size = static_cast<uint32_t>(c.file_size);
          pr.record.checksum = c.checksum;
          result.files++;
          result.input_bytes += c.file_size;
        }
      }
      records.push_back(pr.record);
    }
    try {
      w.add_file_list(records, bc);
    } catch (const std::length_error& e) {
      throw InputError(std::string("a file record is too long: ") + e.what());
    }
    try {
      if (!ds.ini.empty()) mks::add_ini_entries(w, ds.ini, bc);
      if (!ds.registry.empty()) mks::add_registry_entries(w, ds.registry, bc);
      if (!ds.file_patches.empty()) mks::add_file_patches(w, ds.file_patches, bc);
    } catch (const std::logic_error& e) {
      throw InputError("data set " + std::to_string(d) + ": " + e.what());
    }
    // Uninstall data: as given, or the product's uninstall key under both roots when the setup
    // installs an uninstaller and the data set registers the product for removal.
    std::optional<UninstallEntry> u = ds.uninstall;
    if (!u && !ds.uninstall_off && !p.uninstaller_name.empty() &&
        (ds.flags & fmt::DSF_UNINSTALL_KEY) && !ds.product_name.empty()) {
      std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + ds.product_name;
      u = UninstallEntry{{{0x80000002u, key}, {0x80000001u, key}}, {2, 0, 0}};
    }
    if (u && !ds.uninstall_off) {
      mks::Bytes data;
      if (!u->remove_keys.empty()) {
        mks::Bytes keys = mks::uninstall_registry_keys(u->remove_keys);
        data.insert(data.end(), keys.begin(), keys.end());
      }
      mks::Bytes settings = mks::uninstall_settings(u->settings[0], u->settings[1], u->settings[2]);
      data.insert(data.end(), settings.begin(), settings.end());
      mks::Bytes texts = mks::uninstall_texts(uninstaller_texts(ds));
      data.insert(data.end(), texts.begin(), texts.end());
      w.add_block(fmt::BLK_UNINSTALL_DATA, data, bc);
    }
    if (!p.uninstaller_name.empty() && (ds.flags & fmt::DSF_UNINSTALL_KEY) && !ds.product_name.empty())
      w.add_block(fmt::BLK_UNINSTALL_VALUES, mks::build_uninstall_values(uninstall_values(ds)), bc);
  }

  // The setup file and its volumes.
  std::vector<uint64_t> sizes = mks::volume_data_sizes(area, p.first_volume_size, p.volume_size);
  for (size_t v = 1; v < sizes.size(); v++)
    check_output_path(mks::volume_path(o.output, static_cast<int>(v)), "data volume", inputs);
  OutputSet outs;
  size_t next = 0;      // next content to copy
  uint64_t taken = 0;   // bytes of it already copied
  // Copies the next n bytes of the data area to f (none: passes over them), adding them to hash.
  auto copy_area = [&](std::FILE* f, uint64_t n, mks::Sha256* hash) {
    while (n > 0) {
      const StoredContent& c = contents[layout.pieces[next].content];
      uint64_t k = std::min(n, c.stored_size - taken);
      if (f) store.copy(c, taken, k, f, hash);
      taken += k;
      n -= k;
      if (taken == c.stored_size) {
        next++;
        taken = 0;
      }
    }
  };
  std::FILE* f = outs.open(o.output);
  // The further volumes come first, so that the archive can carry their digests; the setup
  // file's own part of the data area is passed over and copied afterwards.
  if (sizes.size() > 1) {
    copy_area(nullptr, sizes[0], nullptr);
    std::vector<std::array<uint8_t, 32>> digests;
    for (size_t v = 1; v < sizes.size(); v++) {
      std::string path = mks::volume_path(o.output, static_cast<int>(v));
      std::FILE* vf = outs.open(path);
      mks::Sha256 hash;
      uint8_t size_word[4];
      fmt::set_u32(size_word, static_cast<uint32_t>(sizes[v]));
      write_all(vf, size_word, sizeof size_word);
      hash.update(size_word, sizeof size_word);
      copy_area(vf, sizes[v], &hash);
      digests.push_back(hash.finish());
      result.volumes.push_back(path);
    }
    w.add_block(fmt::BLK_VOLUME_DIGESTS, mks::build_volume_digests(digests), bc);
    next = 0;
    taken = 0;
  }
  write_all(f, stub.data(), stub.size());
  std::vector<uint8_t> pad(p.marker_offset - stub.size(), 0);
  write_all(f, pad.data(), pad.size());
  mks::Bytes head = w.archive_head(static_cast<uint32_t>(sizes[0]));
  write_all(f, head.data(), head.size());
  copy_area(f, sizes[0], nullptr);
  result.setup_bytes = p.marker_offset + head.size() + sizes[0];
  if (o.signing) {
    outs.close_all();
    sign_in_place(*o.signing, o.signing_tool, outs.temp_path(0));
    std::error_code ec;
    result.setup_bytes = fs::file_size(outs.temp_path(0), ec);
  }
  outs.commit();
  // Volumes of an earlier build of the same output that this build no longer has.
  for (int v = static_cast<int>(sizes.size());; v++) {
    std::string stale = mks::volume_path(o.output, v);
    std::error_code ec;
    if (!fs::exists(stale, ec)) break;
    if (fs::is_regular_file(stale, ec)) fs::remove(stale, ec);
  }
  return result;
}

}  // namespace mkt
