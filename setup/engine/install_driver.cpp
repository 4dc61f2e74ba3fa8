// The install driver: not written yet, so an installation installs nothing and ends at once.
#include "engine/install_driver.h"

void run_installation() {}
