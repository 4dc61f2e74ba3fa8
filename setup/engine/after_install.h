// engine/ owns the installation: checks, file loop, extraction, replacement, finishing.
// The after-install sequence: the finishing stage of an installation, with the uninstall data
// appended to the installed uninstaller, the uninstall entry and the stored install folder.
#pragma once
#include <windows.h>
#include <stdint.h>

/* Commits or rolls back the pending files, closes the archive and internet handles, tells the
   extension module the outcome and, after a successful installation, configures the system;
   then the wizard goes on to the end page. */
void finish_installation();
/* The system configuration of a successful installation: uninstall data and entry, shortcuts,
   the stored install folder, INI and registry entries, file patches and the programs run after
   the installation (the last four not with a forced page type). Failures are passed over. */
void finish_system_configuration();

/* Writes text to file as an uninstall-data string: u16 length, then the bytes without the
   terminator (texts longer than 65535 bytes are cut). */
void write_string(HANDLE file, const char* text);
/* Writes the file entry of the path in the target-path buffer to file: the folder relative to
   the uninstaller folder ("." or ".\sub") or else absolute, the name, and the flags byte. */
void write_file_entry(HANDLE file, uint8_t flags);
/* The folder string and name of the file entry of target, relative to base (a folder ending in
   a backslash, compared without regard to case): folder receives the text (260 + 2), *name
   points into target. Pure. */
void file_entry_parts(const char* target, const char* base, char* folder, const char** name);
/* The file-entry flags (UFE_*) of a file record: shared file counted, font, registered
   component, must not be in use. Pure. */
uint8_t file_entry_flags(const uint8_t* record);
/* 1 when a file record with result code result and flags gets a file entry: a folder record
   always, else results 23, 25, 500 and 501 without the keep-on-uninstall flag. Pure. */
int gets_file_entry(uint32_t flags, uint16_t result);
/* The root of the uninstall entry: HKEY_CURRENT_USER on the NT line without data-set flag
   0x4000, else HKEY_LOCAL_MACHINE. Pure. */
HKEY uninstall_entry_root(int nt_line, uint16_t data_set_flags);
