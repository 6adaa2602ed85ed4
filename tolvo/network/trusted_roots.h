#pragma once

namespace tolvo {

// The root certificate the application trusts in addition to the platform's roots, as PEM text.
const char* bundledRootCertificatePem();

}  // namespace tolvo
