#pragma once

#include <string>

namespace tolvo::http_wire {

// The Accept-Encoding a request goes out with when it names none of its own: every encoding the
// loaded libcurl can decode ("deflate, gzip, br, zstd" as far as it has them); empty when it can
// decode none. A transfer that asks for these decodes the answer whatever Accept-Encoding the
// request sends in the end, so scripts and tests always read the decoded body.
std::string offeredContentEncodings();

}  // namespace tolvo::http_wire
