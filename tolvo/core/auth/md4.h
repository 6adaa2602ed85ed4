#pragma once

#include "core/bytes.h"

namespace tolvo {

// The MD4 message digest (16 bytes), which NTLM's password hash needs and OpenSSL 3 no longer offers by default.
Bytes md4(const Bytes& message);

}  // namespace tolvo
