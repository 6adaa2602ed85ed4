#pragma once

#include "network/backend/backend_types.h"

namespace tolvo {

// Sends backend requests with libcurl. The connect time-out is libcurl's own;
// the send and receive time-outs count from the last byte that moved.
class CurlBackendTransport : public BackendTransport {
public:
    BackendResult perform(const BackendRequest& request) override;
};

}  // namespace tolvo
