// mksetup/tool/ owns the authoring tool: project file, build, inspect.
// English default texts: the texts of the standard pages, the general texts (group 7: message caption, questions, messages and
// error states) and the button labels (group 8), so a project that sets none still shows a
// sensible text wherever the setup program may show one.
#pragma once
#include <string>
#include <vector>

namespace mkt {

// Group 7 with text 0 = title; every number the setup program may show has a text.
std::vector<std::string> default_general_texts(const std::string& title);
// Group 8: Back, Next, Exit, Start, Finish, Cancel, Restart.
std::vector<std::string> default_button_labels();
// The texts of the standard pages (groups 0 to 6, 10 and 13: title, subtitle, page texts),
// naming the product; other groups are empty.
std::vector<std::string> default_page_texts(int page_type, const std::string& product);

}  // namespace mkt
