// paths/ owns directory macros, text expansion, target paths, initial install folders.
// Variables and paths: directory macros, text expansion, target paths and the shared path and
// record helpers, in one include.
#pragma once
#include "paths/expand.h"
#include "paths/macros.h"
#include "base/path_helpers.h"
#include "paths/target_path.h"
