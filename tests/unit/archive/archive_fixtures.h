// Fixture setup files for the archive reader's tests: a small stub, a header and data sets with
// recognisable texts, written to the temporary folder and read with read_archive.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_state.h"
#include "archive/container.h"
#include "archive/data_sets.h"
#include "archive_writer.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "base/run_state.h"
#include "support/unit_support.h"

namespace fixture {

using mks::Bytes;

// The reader only scans the file, so any small program image will do.
inline Bytes stub() {
  Bytes b(2048, 0);
  b[0] = 'M';
  b[1] = 'Z';
  return b;
}

inline Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline const mks::Compression kStored{mks::Method::Stored};
inline const mks::Compression kDeflate{mks::Method::Deflate};
inline const mks::Compression kBzip2{mks::Method::Bzip2};

inline std::array<uint8_t, fmt::kHeaderCheckBytes> check_bytes() {
  return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}

inline mks::SetupHeader header() {
  mks::SetupHeader h;
  h.font = mks::default_font();
  h.check_bytes = check_bytes();
  return h;
}

// Group 7 of 37 texts: 7/0 the caption, 7/31 the invalid-data message, the others "7/n".
inline mks::DataSetRecord data_set(const std::string& display_name,
                                   const std::string& default_folder = "C:\\Program Files\\Test") {
  mks::DataSetRecord d;
  d.product_name = "Test Product";
  d.display_name = display_name;
  d.default_folder = default_folder;
  std::vector<std::string>& general = d.groups[fmt::GRP_GENERAL];
  for (int i = 0; i < 37; i++) general.push_back("7/" + std::to_string(i));
  general[0] = "Test Setup";
  general[31] = "This file contains invalid data.";
  d.groups[fmt::GRP_BUTTONS] = {"< Back", "Next >", "Exit"};
  return d;
}

// A setup file with a header and one data set and no file data.
inline mks::ArchiveWriter minimal() {
  mks::ArchiveWriter w;
  w.add_header(header());
  w.add_data_set(data_set("English"));
  return w;
}

// Writes the setup file (and its volumes) to the temporary folder; returns its path.
inline std::string write(const char* name, const mks::ArchiveWriter& w,
                         uint32_t marker_offset = fmt::kDefaultMarkerOffset) {
  std::string path = temp_path(name);
  mks::write_setup(path, stub(), w, marker_offset);
  return path;
}

// Makes path the running program's file and reads its archive.
inline int load(const std::string& path) {
  lstrcpynA(g_run.context.source_path, path.c_str(), PATH_SIZE);
  return read_archive();
}

inline int load(const char* name, const mks::ArchiveWriter& w) { return load(write(name, w)); }

inline Bytes slot(const uint8_t* p, uint32_t n) { return p ? Bytes(p, p + n) : Bytes(); }

inline const char* display_name(int index) {
  return data_set_text(g_archive.data_sets[index].record, fmt::DS_DISPLAY_NAME);
}

}  // namespace fixture

// Every archive test starts from a fresh run state and releases what it loaded.
class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_run_state();
    g_run.screen_width = 1024;
    g_run.screen_height = 768;
  }
  void TearDown() override { release_archive(); }
};
