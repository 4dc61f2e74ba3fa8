// base/ owns what every layer uses: run state, files, texts, records, system, seams.
// Lookups of names below a folder known to be missing. Preparation looks up every target of a
// file list; on a fresh installation they all lie below a folder that does not exist yet, and
// each failed lookup costs the system a walk of the path. The first failure finds the topmost
// missing folder of its path, and later lookups below it are answered without asking the
// system, until a folder is made there or remembering ends.
#pragma once
#include <windows.h>

/* Starts remembering (forgetting any folder remembered before). */
void missing_folders_begin();
/* Forgets and stops remembering; lookups ask the system again. */
void missing_folders_end();
/* 1 when path lies below the folder known to be missing. */
int known_missing(const char* path);
/* A folder was made: forgets the missing folder when folder is it or lies below it. */
void note_folder_made(const char* folder);
/* GetFileAttributesA, answered without a lookup below a missing folder, and remembering the
   missing folder when the system says the path's folder is not there. */
DWORD lookup_attributes(const char* path);
/* GetFileAttributesExA (standard information) in the same way; 0 when there is no such path. */
BOOL lookup_attributes_ex(const char* path, WIN32_FILE_ATTRIBUTE_DATA* data);
