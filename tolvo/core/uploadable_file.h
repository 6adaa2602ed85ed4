#pragma once

#include "common/http/uploadable_file.h"

namespace tolvo {

// A file of this computer that a request sends (common/http/uploadable_file.h).
using http_wire::inspectUploadableFile;
using http_wire::readUploadableFile;
using http_wire::UploadableFile;

}  // namespace tolvo
