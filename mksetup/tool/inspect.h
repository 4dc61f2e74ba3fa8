// mksetup/tool/ owns the authoring tool: project file, build, inspect.
// `mksetup inspect`: what a setup file holds, as text for people or JSON for programs, after
// verifying every stored file by decoding it.
#pragma once
#include <ostream>
#include <string>

#include "setup_reader.h"

namespace mkt {

void print_text(const SetupInfo& info, std::ostream& out);
void print_json(const SetupInfo& info, std::ostream& out);

// Names of the bits that are set, for people and JSON.
std::string header_flag_names(uint32_t flags);
std::string file_flag_names(uint32_t flags, uint32_t flags2);
std::string data_set_flag_names(uint16_t flags, uint32_t wizard_flags);

}  // namespace mkt
