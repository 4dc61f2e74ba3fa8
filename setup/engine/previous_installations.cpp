// Removal of earlier installations of the other data sets: not written yet, so nothing is
// removed and the installation sees the system as it is.
#include "engine/previous_installations.h"

void remove_previous_installations() {}
