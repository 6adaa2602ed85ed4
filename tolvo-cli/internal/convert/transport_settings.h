#pragma once

#include "common/http/run_settings.h"

// The settings of how a request reaches its server, as the console tool's packages name them:
// the one reader and writer is common/http/run_settings.h, which the application reads an
// import's settings by too.
namespace tolvo::cli::convert {

using common::ClientCertificateSettings;
using common::CustomHeader;
using common::kMaxRedirectsBound;
using common::kMaxRetriesBound;
using common::kMaxRetryIntervalMs;
using common::kMaxTimeoutSeconds;
using common::kTransportKeys;
using common::kTransportNames;
using common::ProxySettings;
using common::readTransport;
using common::RetrySettings;
using common::TransportNames;
using common::TransportSettings;
using common::writeTransport;
namespace transport_detail = common::transport_detail;

}  // namespace tolvo::cli::convert
