// Checks of what a project asks the setup program to write: stored names and shortcut texts
// that would leave their folder, registry deletions that would take a whole root or one of its
// top-level keys, and a project text nested too deeply for the TOML parser or not UTF-8.
// Pure functions.
#pragma once
#include <cstddef>
#include <string>

namespace mkt {

// Why a stored name or a shortcut folder or name (backslash-separated) would lead out of the
// folder it is meant for: "has a '..' component", "is an absolute path", "is a UNC path"; null
// when it stays inside.
const char* path_escape_reason(const std::string& text);

// True when key (backslash-separated, below a root) names the root itself or a key directly
// below it ("", "\\", "Software", "\\SYSTEM\\"): deleting it would take far more than a product.
bool is_root_or_top_level_key(const std::string& key);

// The deepest nesting of arrays and inline tables that a project may use.
constexpr int kMaxProjectNesting = 64;

// Where a TOML text opens its (kMaxProjectNesting + 1)-th nested array or inline table, as
// 1-based line and column; false when it never does. Strings and comments are skipped, so
// brackets inside them do not count. Linear in the text's length.
bool find_excess_nesting(const std::string& text, int max_depth, int& line, int& column);

// Where a text first breaks UTF-8 (a stray, overlong or missing continuation byte, a surrogate,
// a code point past U+10FFFF), as 1-based line and column (in bytes); false when it is valid.
bool find_invalid_utf8(const std::string& text, int& line, int& column);

}  // namespace mkt
