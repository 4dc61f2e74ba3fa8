// Binary patches are not applied yet: a patch record fails as holding invalid data, so its
// target is never replaced by the unpatched base contents.
#include "engine/patch.h"

#include "engine/file_list.h"
#include "engine/install_driver.h"
#include "format/archive_format.h"
#include "paths/paths.h"

static const uint32_t kErrorInvalidData = 31;

int apply_patch(const uint8_t* record, const char* base_path, uint32_t start, uint32_t end) {
  set_error(kErrorInvalidData, record_string(record, fmt::FS_STORED_NAME));
  return 0;
}
