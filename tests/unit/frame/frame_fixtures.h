// Helpers of the frame tests: the test tools' paths, files, child processes and setup files.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive_writer.h"

/* The Windows path of a file in the build tree's tools folder (recorder.dll, frame_probe.exe). */
std::string tools_path(const char* name);
/* The bytes of a file, or empty when it cannot be read. */
std::vector<uint8_t> read_file_bytes(const std::string& path);
std::string read_text_file(const std::string& path);
bool file_exists(const std::string& path);
/* The names matching pattern (e.g. "tmp*.tmp") in the temporary folder. */
std::vector<std::string> temp_files(const char* pattern);

/* Runs command_line, collects its standard output and returns its exit code (or -1 when it
   could not be started). Window messages of this thread are processed while it runs, so the
   child may send messages to our windows. */
int run_child(const std::string& command_line, std::string* output);

/* Writes a setup file: a placeholder stub, then the archive of writer. */
void write_setup_file(const std::string& path, const mks::ArchiveWriter& writer);
