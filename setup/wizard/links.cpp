// Link lists: formatted text is not written yet, so no list is ever registered.
#include "wizard/links.h"

void clear_link_lists() {}
