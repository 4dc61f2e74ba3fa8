// mksetup/tool/ owns the authoring tool: project file, build, inspect.
// Default texts in English, French and German: the texts of the standard pages, the general
// texts (group 7: message caption, questions, messages and error states) and the button labels
// (group 8), so a project that sets none still shows a sensible text wherever the setup program
// may show one, in the language of the data set.
#pragma once
#include <string>
#include <vector>

namespace mkt {

enum class TextLanguage { English, French, German };

// The language of a data set's display name: the primary language of the first identifier of
// its "#Lang=" list (German 0x07, French 0x0C), else English.
TextLanguage text_language(const std::string& display_name);
// The default texts of one group in Windows-1252 (groups 0 to 6, 10 and 13: title, subtitle,
// page texts; 7 with text 0 = title and a text for every number the program may show; 8: Back,
// Next, Exit, Start, Finish, Cancel, Restart), naming the product (single-byte already); other
// groups are empty.
std::vector<std::string> default_texts(int group, const std::string& product, const std::string& title,
                                       TextLanguage language);
// What the texts call a data set without a product name.
std::string default_product_name(TextLanguage language);

}  // namespace mkt
