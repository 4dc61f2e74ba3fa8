// mksetup/tool/ owns the authoring tool: project file, build, inspect.
// Texts of the project file are UTF-8 (TOML); the setup program's texts are single-byte ANSI
// (Windows-1252, the code page of Western Windows). The conversion, and its refusal of a
// character that page does not have.
#pragma once
#include <cstdint>
#include <string>

namespace mkt {

// Converts UTF-8 to Windows-1252. Returns false, with the first code point that has no byte
// in *bad (or 0xFFFD for malformed UTF-8), when the text cannot be converted.
bool utf8_to_ansi(const std::string& utf8, std::string& out, uint32_t* bad = nullptr);

}  // namespace mkt
