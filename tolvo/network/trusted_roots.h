#pragma once

namespace tolvo {

// The root certificate the application trusts in addition to the platform's roots, as PEM text.
const char* bundledRootCertificatePem();

// Start-up check of the bundled root: every client made afterwards trusts it besides the platform's
// roots (the transport adds it to each transfer that checks certificates).
class TrustedCertsHttpOverrides {
public:
    // Fails with std::runtime_error when the bundled certificate cannot be read.
    static TrustedCertsHttpOverrides create();
};

}  // namespace tolvo
