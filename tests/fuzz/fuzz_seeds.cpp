// Writes the fuzz targets' starting inputs into OUTDIR/<target>/, made by the archive writer
// (so they follow the format as the writer does) and from the examples' project files.
//   usage: fuzz_seeds OUTDIR EXAMPLES_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive_writer.h"
#include "delta.h"
#include "format/bytes.h"
#include "sysconfig_records.h"

namespace fs = std::filesystem;

namespace {

void save(const fs::path& dir, const std::string& name, const mks::Bytes& b) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                    static_cast<std::streamsize>(b.size()));
}

mks::Bytes tagged(uint8_t tag, const mks::Bytes& b) {
  mks::Bytes out{tag};
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

mks::Bytes text_bytes(const std::string& s) { return mks::Bytes(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds OUTDIR EXAMPLES_DIR\n");
    return 2;
  }
  fs::path out(argv[1]);
  const mks::Compression deflate{mks::Method::Deflate, 9}, bzip2{mks::Method::Bzip2, 9};

  mks::SetupHeader header;
  header.font = mks::default_font();
  header.autorun_root = 0x80000002u;
  header.autorun_key = "Software\\Seed";
  header.download_base = "http://example.invalid/seed/";
  mks::DataSetRecord ds;
  ds.product_name = "Seed";
  ds.display_name = "#Lang=0x409#Seed";
  ds.default_folder = "#Program Files#\\Seed";
  ds.page_sequence = {0, 3, 5, 6};
  ds.groups[7] = {"Seed Setup", "Error %s"};
  std::string text_a(3000, 'a'), text_b;
  for (int i = 0; i < 2000; i++) text_b += static_cast<char>('a' + i * 7 % 26);
  mks::Bytes a = text_bytes(text_a), b = text_bytes(text_b);

  for (int variant = 0; variant < 2; variant++) {
    mks::ArchiveWriter w;
    mks::Compression c = variant ? bzip2 : deflate;
    w.add_header(header, c);
    w.add_data_set(ds, c);
    mks::FileRecord fa, fb, fp;
    fa.strings = {"a.txt"};
    fa.stored_size = static_cast<uint32_t>(mks::stored_contents(a, deflate).size());
    fa.data_position = static_cast<int32_t>(w.add_file_data(mks::stored_contents(a, deflate)));
    fa.file_size = static_cast<uint32_t>(a.size());
    fa.checksum = mks::checksum(a);
    fb.strings = {"sub\\b.txt", "Seed", "b.lnk"};
    fb.flags |= fmt::FF_FILE_TIMES;
    mks::Bytes sb = mks::stored_contents(b, bzip2);
    fb.stored_size = static_cast<uint32_t>(sb.size());
    fb.data_position = static_cast<int32_t>(w.add_file_data(sb));
    fb.file_size = static_cast<uint32_t>(b.size());
    fb.checksum = mks::checksum(b);
    mks::Bytes patch = mks::encode_delta(a, b);
    fp.strings = {"patched.txt"};
    fp = mks::patch_record(fp, b, 0, 0, patch);
    fp.data_position = static_cast<int32_t>(w.add_file_data(patch));
    w.add_file_list({fa, fb, fp}, c);
    mks::RegistryEntryRecord r;
    r.key = "Software\\Seed";
    r.name = "Data";
    r.data = ":hex:01,02,ff";
    mks::add_registry_entries(w, {r}, c);
    mks::IniEntryRecord ini;
    ini.file = "seed.ini";
    ini.section = "S";
    ini.key = "K";
    ini.value = "#InstallDir#";
    mks::add_ini_entries(w, {ini}, c);
    mks::FilePatchRecord fpatch;
    fpatch.file = "a.txt";
    fpatch.text = "x";
    fpatch.pattern = text_bytes("aa");
    mks::add_file_patches(w, {fpatch}, c);
    std::string name = variant ? "bzip2.setup" : "deflate.setup";
    save(out / "fuzz_inspect", name, w.archive());

    if (variant == 0) {
      // The setup program's parsers: choice byte, u16 language, record.
      auto setup_seed = [&](uint8_t choice, const mks::Bytes& record) {
        mks::Bytes b{choice, 0x09, 0x04};
        b.insert(b.end(), record.begin(), record.end());
        return b;
      };
      const char* names[] = {"data_set", "header", "file_list", "ini", "registry", "file_patches", "hex"};
      const mks::Bytes records[] = {mks::build_data_set(ds), mks::build_header(header),
                                    mks::build_file_list({fa, fb, fp}), mks::build_ini_entries({ini}),
                                    mks::build_registry_entries({r}), mks::build_file_patches({fpatch}),
                                    text_bytes("01,02, ff,1")};
      for (uint8_t k = 0; k < 7; k++) save(out / "fuzz_setup_records", names[k], setup_seed(k, records[k]));
      save(out / "fuzz_records", "header", tagged(0, mks::build_header(header)));
      save(out / "fuzz_records", "data_set", tagged(1, mks::build_data_set(ds)));
      save(out / "fuzz_records", "file_list", tagged(2, mks::build_file_list({fa, fb, fp})));
    }
    mks::Bytes stream = mks::compress(a, c);
    mks::Bytes s{variant ? fmt::kMethodBzip2 : fmt::kMethodDeflate};
    mks::put_u32(s, static_cast<uint32_t>(a.size()));
    s.insert(s.end(), stream.begin(), stream.end());
    save(out / "fuzz_records", "stream" + std::to_string(variant), tagged(3, s));

    mks::Bytes p;
    mks::put_u16(p, static_cast<uint16_t>(a.size()));
    p.insert(p.end(), a.begin(), a.end());
    p.insert(p.end(), patch.begin(), patch.end());
    save(out / "fuzz_patch", "patch" + std::to_string(variant), p);
  }
  {
    // Uninstall data of two installations as the setup appends it to the uninstaller.
    mks::Bytes data;
    for (const char* product : {"First", "Second"}) {
      mks::Bytes files;
      mks::put_u32(files, 2);
      for (const char* folder : {".", "C:\\windows\\system32"}) {
        mks::put_uninstall_string(files, folder);
        mks::put_uninstall_string(files, "file.dll");
        files.push_back(1);
      }
      mks::Bytes block = mks::uninstall_record(fmt::UB_FILES, files);
      mks::Bytes links;
      mks::put_u32(links, 1);
      links.push_back(1);
      mks::put_uninstall_string(links, "C:\\Menu\\Vendor\\App");
      mks::put_uninstall_string(links, "");
      mks::put_uninstall_string(links, "App.lnk");
      for (const mks::Bytes& b : {block, mks::uninstall_record(fmt::UB_SHORTCUTS, links),
                                  mks::uninstall_registry_keys({{0x80000002u, "Software\\App"}}),
                                  mks::uninstall_settings(), mks::uninstall_texts({product, "", "Remove %s"})})
        data.insert(data.end(), b.begin(), b.end());
    }
    mks::put_u16(data, fmt::BLK_END);
    mks::put_u16(data, fmt::kEndHeadCarriesUninstallData);
    mks::put_u32(data, 0);
    save(out / "fuzz_uninstall", "two_installations", data);
  }
  save(out / "fuzz_setup_text", "tags",
       text_bytes("<b>Bold</b> <I>it</i> <u>u</u><s>s</s> <link=http://example.invalid/>link</link> "
                  "<fontsize=14><red>red</red></font> <blue>b<green>g</green></blue>\r\nline"));
  save(out / "fuzz_setup_text", "command_line",
       text_bytes("/b12 -DEL /n /r /S\"D:\\CD Setup\\setup.exe\" /v /f /a /x"));
  for (const auto& e : fs::recursive_directory_iterator(argv[2]))
    if (e.path().extension() == ".toml") {
      std::ifstream in(e.path(), std::ios::binary);
      std::string t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      save(out / "fuzz_project", e.path().parent_path().filename().string() + ".toml", text_bytes(t));
    }
  return 0;
}
