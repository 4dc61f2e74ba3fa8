// engine/ owns the installation: checks, file loop, extraction, replacement, finishing.
// Binary patches: rebuilding a file from the verified contents of its base record and the two
// sections (instructions, literals) of a patch record. The decoding of single operations is
// format/patch_format.h, shared with the encoder.
#pragma once
#include <windows.h>
#include <stdint.h>

/* Reads one section from *holder (read_data: the archive handle crosses volumes, any other
   handle is read plainly) into a new buffer. *left holds the record's stored bytes not read
   yet; the section may not reach past them, and its length may not exceed limit. An empty
   section gives *buffer 0 and *length 0.
   Returns 0; 12 no memory; 18 a read failed (error file name: the archive path; while the user
   is leaving, the name is not touched); 31 the section is damaged: it reaches past the record's
   stored contents, it is longer than limit, its packed length is 0 or its compressed stream is
   invalid (archive path). The caller frees *buffer. */
int read_section(HANDLE* holder, uint32_t* left, uint32_t limit, uint8_t** buffer,
                 uint32_t* length);

/* Base units of the progress arithmetic: (file size + 10,000) / 10,000. Pure. */
uint32_t patch_units(uint32_t file_size);
/* The percentage after written output bytes: start + ((written + 10,000) / 10,000) *
   (end - start) / units, in unsigned 32-bit arithmetic. Pure. */
uint32_t patch_percentage(uint32_t written, uint32_t units, uint32_t start, uint32_t end);

/* Applies the patch of record to the verified base contents in base_path; start and end are
   percentages. The sections are read from the record's download (flags bit 21) or from the
   archive handle, which the caller has positioned at the record's data position. The new
   contents are written into base_path with ".$AA" (last character raised while that name
   exists), checked against the record's size and checksum, and renamed to base_path.
   Returns 1 when base_path holds the new contents; 0 with the error state set:
     12 no memory; 16 base_path cannot be opened (base_path); 17 the output cannot be created,
     or cannot take base_path's name (output name); 18 a section cannot be read (archive path)
     or a copy reaches outside the base or its read fails (target path); 19 a literal operation
     with an empty literal section, or a write failed (output name); 20 the disk is full
     (output name); 21 size or checksum wrong and not accepted, or the output would grow past
     the record's file size, which is never accepted (target path); 31 a damaged
     patch: a section reaching past the record's stored contents or longer than the new file
     can need (instructions: 10 bytes per byte of the file, literals: its size), invalid
     compressed data, an operation whose operands run past the end of the instruction section,
     or more literals asked for than the literal section holds (archive path).
   While the user is leaving (navigation result Exit) a failed read leaves the error state as
   the cancel set it. */
int apply_patch(const uint8_t* record, const char* base_path, uint32_t start, uint32_t end);
