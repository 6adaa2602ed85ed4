/*
 * Builds the texts by testing one setting after another, in a fixed order from proxy to response
 * size. Time-outs, TLS bounds, the redirect limit and the cache policy are compared with a
 * default-constructed settings object, so changing a default there also changes which texts
 * appear. Switches such as proxy, certificate check and compression are tested by their own value
 * instead. Redirects and headers give at most one text each.
 */
#include "internal/convert/transport_changes.h"

#include "internal/output/number_text.h"

namespace tolvo::cli::convert {

namespace {

std::string seconds(double value) {
    return cli::jsonNumberText(value) + " s";
}

std::string tlsName(const std::string& name) {
    // Every name but "tls13" reads as TLS 1.2.
    return name == "tls13" ? "TLS 1.3" : "TLS 1.2";
}

}  // namespace

std::vector<std::string> transportChanges(const IntermediateRequestSettings& s) {
    const IntermediateRequestSettings d;
    const TransportSettings& t = s.Transport;
    const TransportSettings& dt = d.Transport;
    std::vector<std::string> out;
    if (t.proxy.enabled) {
        std::string proxy = "proxy " + t.proxy.type + "://";
        if (t.proxy.authenticate && !t.proxy.username.empty()) proxy += t.proxy.username + "@";
        proxy += t.proxy.host;
        if (t.proxy.port > 0) proxy += ":" + std::to_string(t.proxy.port);
        out.push_back(std::move(proxy));
    }
    if (!s.VerifySsl) out.push_back("TLS certificates not verified");
    // One changed bound is enough to show both.
    if (t.tlsMinimum != dt.tlsMinimum || t.tlsMaximum != dt.tlsMaximum)
        out.push_back("TLS versions " + tlsName(t.tlsMinimum) + " to " + tlsName(t.tlsMaximum));
    if (t.clientCertificate.enabled) out.push_back("client certificate " + t.clientCertificate.certificatePath);
    // A limit of 0 is caught here, so it never reads "at most 0 redirects".
    if (!s.FollowRedirects || t.maxRedirects == 0)
        out.push_back("redirects not followed");
    else if (t.maxRedirects != dt.maxRedirects)
        out.push_back("at most " + std::to_string(t.maxRedirects) + " redirects");
    if (!t.customHeaders.empty()) {
        std::string names;
        // Lists header keys only; their values stay out of the text.
        for (const auto& h : t.customHeaders) names += (names.empty() ? "" : ", ") + h.key;
        out.push_back((t.overrideDefaultHeaders ? "headers replaced by: " : "headers added: ") + names);
    } else if (t.overrideDefaultHeaders) {
        out.push_back("default headers left out");
    }
    if (s.Timeout != d.Timeout) out.push_back("total time-out " + seconds(s.Timeout));
    if (s.ReceiveTimeout != d.ReceiveTimeout) out.push_back("request time-out " + seconds(s.ReceiveTimeout));
    if (t.connectTimeout != dt.connectTimeout) out.push_back("connection time-out " + seconds(t.connectTimeout));
    if (t.retry.enabled) out.push_back("retried up to " + std::to_string(t.retry.maxRetries) + " times");
    if (t.cachePolicy != dt.cachePolicy) out.push_back("cache policy " + t.cachePolicy);
    if (!t.compression) out.push_back("no compressed responses");
    if (t.maxResponseSizeMB > 0) out.push_back("responses over " + std::to_string(t.maxResponseSizeMB) + " MB refused");
    return out;
}

}  // namespace tolvo::cli::convert
