// Builds the demonstration setup: a silent setup with one data set, a small file list, an
// extension module that logs the operations it is offered, and stored file contents.
// Usage: make_demo STUB MODULE_DLL OUTPUT
#include <cstdio>
#include <string>

#include "archive_writer.h"

// Reads the stub and module into memory, fills a header, a data set and one file record by hand,
// and queues them in an ArchiveWriter, whose result write_setup puts together with the stub. File
// contents go in before the list that describes them, since the record needs the position
// add_file_data returns. A std::exception on the way gives exit code 1, a wrong argument count 2.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_demo STUB MODULE_DLL OUTPUT\n");
    return 2;
  }
  try {
    mks::Bytes stub = mks::read_file(argv[1]);
    mks::Bytes module = mks::read_file(argv[2]);

    mks::SetupHeader h;
    h.font = mks::default_font();
    h.flags = fmt::HF_SILENT;
    // Yields 3, 20, 37 up to 156, so each value fits a byte.
    for (int i = 0; i < fmt::kHeaderCheckBytes; i++) h.check_bytes[i] = (uint8_t)(17 * i + 3);

    mks::DataSetRecord d;
    d.product_name = "Demo Product";
    d.display_name = "#Lang=0x409,0x809#English";
    d.default_folder = "C:\\Program Files\\Demo Product";
    // Page types: welcome, progress, end, version.
    d.page_sequence = {0, 5, 6, 10};
    auto& general = d.groups[fmt::GRP_GENERAL];
    // Sized first so that indexes 0 and 31 exist; the other texts stay empty.
    general.assign(40, "");
    general[0] = "Demo Product Setup";
    general[31] = "This file contains invalid data.";

    const std::string readme = "Demo Product\r\nThanks for trying the demonstration setup.\r\n";
    mks::Bytes contents(readme.begin(), readme.end());
    mks::ArchiveWriter w;
    mks::Bytes stored = mks::stored_contents(contents, {mks::Method::Bzip2, 9});
    mks::FileRecord r;
    r.data_position = (int32_t)w.add_file_data(stored);
    r.stored_size = (uint32_t)stored.size();
    r.file_size = (uint32_t)contents.size();
    // Taken over the unpacked contents, like file_size; only stored_size counts the stored form.
    r.checksum = mks::checksum(contents);
    r.strings = {"readme.txt"};

    w.add_header(h, {mks::Method::Deflate, 9});
    // The module's check word derives from the header's check bytes, so both calls must use the
    // same h.
    w.add_module(module, h.check_bytes, {mks::Method::Deflate, 9});
    w.add_data_set(d, {mks::Method::Deflate, 9});
    w.add_file_list({r}, {mks::Method::Bzip2, 9});
    mks::write_setup(argv[3], stub, w);
    mks::Bytes out = mks::read_file(argv[3]);
    std::printf("built %s: %zu bytes (stub %zu, archive at 0x%X): header, extension module (%zu bytes),\n"
                "  one data set \"English\" with %d general texts, file list of 1 record, %zu bytes of file data\n",
                argv[3], out.size(), stub.size(), fmt::kDefaultMarkerOffset, module.size(),
                (int)general.size(), stored.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
