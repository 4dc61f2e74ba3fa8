// base/ owns what every layer uses: run state, files, texts, records, system, seams.
// The in-use test of an installed file: whether another program holds the file open.
#pragma once

/* 1 when a file (not a folder) exists at path and cannot be opened for writing, else 0. A
   read-only file is tested with its attribute cleared for the moment. */
int in_use(const char* path);
