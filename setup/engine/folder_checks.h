// engine/ owns the installation: checks, file loop, extraction, replacement, finishing.
// The checks of the install folder that the directory page runs when Next is pressed and the
// install driver runs before an installation the page did not accept: folder validation (with
// its creation), the required file, and the target scan for disk space and files in use.
#pragma once
#include <stdint.h>

struct FolderChecks {
  uint32_t required_file_checked;   // the required file was found in this pass
  uint32_t install_folder_accepted; // the folder passed validation and scan
  uint32_t write_protected;         // the scan found a read-only file among the targets
};
extern FolderChecks g_folder_checks;

// Bits of the target scan's result.
enum { SCAN_NO_SPACE = 0x1, SCAN_IN_USE = 0x2 };

/* Validates the install folder: made absolute, offered to the extension module (operation 9),
   created when missing (after question 7/6 unless silent). Leaves it with a trailing backslash
   as the current directory. Returns 0 valid; 5 invalid (message 7/5); -1 the user declined the
   creation; or the extension module's message number. */
int validate_install_folder();
/* 1 when the required file of the setup header exists (or none is named, or it was already
   checked), 0 when it is missing. */
int check_required_file();
/* Scans the targets of the current file list: bit SCAN_NO_SPACE when the space needed is not
   below the free space, SCAN_IN_USE when a file that must not be in use is (its path is then
   the error file name). Marks existing fonts with flags bit 7 and sets write_protected. */
uint32_t scan_target();
/* Free space of the disk of path in KB; 0xFFFFFFFF unknown, 0xFFFFFFFE 4 TiB or more.
   cluster_kb (may be 0) receives the cluster size in KB, rounded up (1 when unknown). */
uint32_t query_free_space(const char* path, uint32_t* cluster_kb);
/* size rounded up to whole clusters of cluster_bytes (0 = no rounding), in 32-bit unsigned
   arithmetic. Pure. */
uint64_t round_to_clusters(uint64_t size, uint32_t cluster_bytes);
