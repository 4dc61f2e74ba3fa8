// The link registry of formatted texts: the link lists of the controls that show links.
#pragma once

/* Frees every registered link list (at each page set-up and at program end). */
void clear_link_lists();
