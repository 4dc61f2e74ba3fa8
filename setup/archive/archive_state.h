// archive/ owns the setup archive: blocks, header, data sets, texts, file-data streams.
// What the archive reader keeps from the setup archive for the whole run: the blocks in memory
// and the position of the file data area. Written by read_archive, freed by release_archive.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "format/archive_format.h"

struct DataSet {
  uint8_t* record;          // decompressed block 0x143e, offsets turned into addresses
  uint32_t record_length;
  char* initial_folder;     // 260: this data set's install folder while another is current
  uint8_t* file_list;       // block 0x143a: u32 count, then the records
  uint32_t file_list_length;
  uint8_t* ini;             // block 0x1440 (scrambled)
  uint32_t ini_length;
  uint8_t* registry;        // block 0x1441 (scrambled)
  uint32_t registry_length;
  uint8_t* file_patches;    // block 0x1442 (scrambled)
  uint32_t file_patches_length;
  uint8_t* uninstall_data;  // block 0x1445
  uint32_t uninstall_data_length;
  uint8_t* uninstall_values; // block 0x1448: values of the uninstall entry, or 0
  uint32_t uninstall_values_length;
  uint32_t unscrambled;     // which of ini, registry, file_patches are unscrambled (entry_blocks.h)
};

struct ArchiveState {
  uint8_t* header;            // block 0x1435, page-layout offsets turned into addresses
  uint32_t header_length;
  uint8_t* pictures;          // block 0x1436
  uint32_t pictures_length;
  uint8_t* background;        // the chosen block 0x1437
  uint32_t background_length;
  int resolution_choice;      // -1 = none
  char* title_text;           // block 0x1438
  uint32_t title_text_length;
  uint8_t* title_style;       // block 0x143d
  uint32_t title_style_length;
  uint8_t* module;            // block 0x1439 less its check word: the DLL image
  uint32_t module_length;
  uint8_t* uninstaller;       // block 0x143f
  uint32_t uninstaller_length;
  uint8_t* download_digests;  // block 0x1447: digests of downloaded stored contents, or 0
  uint32_t download_digests_length;
  uint8_t* volume_digests;    // block 0x1449: digests of the data volume files, or 0
  uint32_t volume_digests_length;
  // module data (0x1446) lives in g_run.context (module_data, module_data_length)
  DataSet data_sets[fmt::kMaxDataSets];
  int data_set_count;
  uint8_t* search_buffer;     // the marker-search window, kept and reused
  uint32_t search_buffer_size;
  uint32_t first_block;       // file offset of the first block head
  uint32_t complete;
  uint32_t decompression_status;  // 0 or the failure code of the last decompression
};

// The current data set (the run state's part owned by the data-set code); its index is
// g_run.context.current_data_set.
struct CurrentDataSet {
  uint8_t* record;
  uint32_t file_count;
  uint8_t* first_file;   // first file record, or 0
};

extern ArchiveState g_archive;
extern CurrentDataSet g_current;
