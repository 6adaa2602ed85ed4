#include "network/dio_request_data_source.h"

#include <chrono>

#include "common/http/client_certificate.h"
#include "common/http/failure_names.h"
#include "common/http/response_head.h"
#include "common/text/ascii_case.h"
#include "core/logging/request_logger.h"
#include "core/validation/url_param_utils.h"
#include "network/cookies/cookie_interceptor.h"
#include "network/curl_transport.h"
#include "network/oauth2_token_refresher.h"
#include "network/request_authentication.h"
#include "network/request_building.h"
#include "network/request_wire.h"

namespace tolvo {
namespace {

using Stopwatch = std::chrono::steady_clock;

std::int64_t elapsedMs(Stopwatch::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Stopwatch::now() - since).count();
}

std::optional<std::string> manualContentType(const std::vector<Header>& headers) {
    for (const auto& h : headers)
        if (common::asciiLower(h.key) == "content-type" && h.active && !h.isAuto && !h.value.empty()) return h.value;
    return std::nullopt;
}

std::string requestUriOf(const ParsedUrl& url) {
    std::string path = url.path.empty() ? "/" : url.path;
    return url.rawQuery.empty() ? path : path + "?" + url.rawQuery;
}

std::optional<std::string> badRequestText(const HttpRequest& request) {
    if (hasLineBreakOrNul(request.method) || request.method.find(' ') != std::string::npos)
        return "The method \"" + request.method + "\" contains a space, line break or NUL";
    for (const auto& [name, value] : request.headers.entries()) {
        if (name.empty() || hasLineBreakOrNul(name) || name.find(':') != std::string::npos)
            return "Header name \"" + name + "\" is not allowed: it is empty or contains a colon, line break or NUL";
        if (hasLineBreakOrNul(value)) return "The value of header \"" + name + "\" contains a line break or NUL";
    }
    return std::nullopt;
}

}  // namespace

DioRequestDataSource::DioRequestDataSource(Collaborators c)
    : client_(std::move(c.client)),
      cookieInterceptor_(std::move(c.cookieInterceptor)),
      environments_(std::move(c.environments)),
      tokenRefresher_(std::move(c.tokenRefresher)),
      bodyCapBytes_(c.responseBodyCapBytes) {
    if (!client_) client_ = createRequestClient();
    const auto& list = client_->interceptors();
    if (cookieInterceptor_ && std::find(list.begin(), list.end(), cookieInterceptor_) == list.end())
        client_->addInterceptor(cookieInterceptor_);
    const bool hasRetry = std::any_of(
        list.begin(), list.end(), [](const auto& i) { return dynamic_cast<RetryInterceptor*>(i.get()) != nullptr; });
    if (!hasRetry)
        client_->addInterceptor(std::make_shared<RetryInterceptor>(client_.get(), std::move(c.retrySleeper)));
}

std::shared_ptr<HttpClient> DioRequestDataSource::createRequestClient() {
    return std::make_shared<HttpClient>(std::make_shared<CurlTransport>());
}

Future<Result<ResponseWithMetrics>> DioRequestDataSource::execute(RequestData request, CancelTokenPtr cancel,
                                                                  ExtraVariables extraVariables,
                                                                  std::optional<RequestSettingsModel> settings,
                                                                  ExecuteContext context) {
    return runInBackground([this, request = std::move(request), cancel = std::move(cancel),
                            extra = std::move(extraVariables), settings = std::move(settings),
                            context] { return executeBlocking(request, cancel, extra, settings, context); });
}

EnvironmentVariableResolver DioRequestDataSource::loadEnvResolver(std::optional<std::int64_t> id) const {
    if (!id || *id == -1 || !environments_) return {};
    try {
        auto variables = environments_->getVariablesForEnvironment(*id);
        if (!variables) {
            RequestLogger::shared().logNetworkError("Error loading environment variables", LogError(variables.error()));
            return {};
        }
        std::erase_if(*variables, [](const EnvironmentValue& v) { return !v.visible; });
        return EnvironmentVariableResolver(std::move(*variables));
    } catch (const std::exception& e) {
        RequestLogger::shared().logNetworkError("Error loading environment variables", LogError(e));
        return {};
    }
}

RequestData DioRequestDataSource::resolveEnvironmentVariables(const RequestData& request,
                                                              const EnvironmentVariableResolver& resolver,
                                                              const ExtraVariables& extra) {
    if (!resolver.hasVariables() && extra.empty()) return request;
    try {
        auto r = [&](const std::string& text) { return resolveSendText(text, resolver, extra); };
        RequestData out;
        out.method = request.method;
        // The query still in the URL and the rows are one, each pair resolved as a row (a "+" of
        // a value goes as "%2B", which a form reader would take for a blank).
        UrlParts query = UrlParamUtils::resolvedQuery(request.url, request.params,
                                                      [&](const std::string& text, http_wire::ValueForm form) {
                                                          return resolveSendText(text, resolver, extra, form);
                                                      });
        out.url = std::move(query.base);
        for (auto& p : query.params) {
            Param row;
            row.key = std::move(p.key);
            row.value = std::move(p.value);
            row.active = p.active;
            row.order = p.order;
            row.isFlag = p.isFlag;
            out.params.push_back(std::move(row));
        }
        for (const auto& h : request.headers) {
            Header row;
            row.key = r(h.key);
            row.value = r(h.value);
            row.active = h.active;
            row.isAuto = h.isAuto;
            row.autoType = h.autoType;
            row.order = h.order;
            out.headers.push_back(std::move(row));
        }
        Auth a = request.auth;
        for (std::string* field : {&a.username,
                                   &a.password,
                                   &a.token,
                                   &a.apiKey,
                                   &a.apiValue,
                                   &a.jwtSecret,
                                   &a.jwtPayload,
                                   &a.jwtHeaderName,
                                   &a.jwtPrefix,
                                   &a.oauth2ClientId,
                                   &a.oauth2ClientSecret,
                                   &a.oauth2AuthorizationURL,
                                   &a.oauth2TokenURL,
                                   &a.oauth2RedirectURI,
                                   &a.oauth2Scope,
                                   &a.oauth2Username,
                                   &a.oauth2Password,
                                   &a.oauth2AccessToken,
                                   &a.digestUsername,
                                   &a.digestPassword,
                                   &a.digestRealm,
                                   &a.awsSigV4AccessKey,
                                   &a.awsSigV4SecretKey,
                                   &a.awsSigV4Region,
                                   &a.awsSigV4Service,
                                   &a.awsSigV4SessionToken,
                                   &a.oauth1ConsumerKey,
                                   &a.oauth1ConsumerSecret,
                                   &a.oauth1Token,
                                   &a.oauth1TokenSecret,
                                   &a.oauth1Realm,
                                   &a.hawkId,
                                   &a.hawkKey,
                                   &a.hawkExt,
                                   &a.ntlmUsername,
                                   &a.ntlmPassword,
                                   &a.ntlmDomain})
            *field = r(*field);
        a.hawkApp.clear();
        a.hawkDlg.clear();
        out.auth = std::move(a);
        Body b;
        b.type = request.body.type;
        b.rawMode = request.body.rawMode;
        b.binaryFilePath = request.body.binaryFilePath;
        b.rawContent = r(request.body.rawContent);
        b.graphqlQuery = r(request.body.graphqlQuery);
        b.graphqlVariables = r(request.body.graphqlVariables);
        for (const auto& f : request.body.formData) {
            BodyFormData row;
            row.key = r(f.key);
            row.type = f.type;
            row.value = f.type == "File" ? f.value : r(f.value);
            row.active = f.active;
            row.contentType = f.contentType;
            b.formData.push_back(std::move(row));
        }
        for (const auto& u : request.body.urlEncoded) {
            URLEncoded row;
            row.key = r(u.key);
            row.value = r(u.value);
            row.active = u.active;
            b.urlEncoded.push_back(std::move(row));
        }
        out.body = std::move(b);
        return out;
    } catch (const std::exception& e) {
        RequestLogger::shared().logNetworkError("Error resolving environment variables", LogError(e));
        return request;
    }
}

HeaderConfiguration DioRequestDataSource::resolveSettingsHeaders(const HeaderConfiguration& section,
                                                                 const EnvironmentVariableResolver& resolver,
                                                                 const ExtraVariables& extra) {
    if (section.customHeaders.empty() || (!resolver.hasVariables() && extra.empty())) return section;
    HeaderConfiguration out = section;
    for (auto& h : out.customHeaders) {
        h.key = resolveSendText(h.key, resolver, extra);
        h.value = resolveSendText(h.value, resolver, extra);
    }
    return out;
}

Result<ResponseWithMetrics> DioRequestDataSource::executeBlocking(const RequestData& request,
                                                                  const CancelTokenPtr& cancel,
                                                                  const ExtraVariables& extraVariables,
                                                                  const std::optional<RequestSettingsModel>& settings,
                                                                  const ExecuteContext& context) {
    return executeBlocking(request, cancel, extraVariables, settings, context,
                           loadEnvResolver(context.activeEnvironmentId));
}

Result<ResponseWithMetrics> DioRequestDataSource::executeBlocking(const RequestData& request,
                                                                  const CancelTokenPtr& cancel,
                                                                  const ExtraVariables& extraVariables,
                                                                  const std::optional<RequestSettingsModel>& settings,
                                                                  const ExecuteContext& context,
                                                                  const EnvironmentVariableResolver& environment) {
    // A reference that names no variable would send another resource, or a credential named and
    // not given: the request is not sent, as a collection run does not send it.
    const auto missing = unresolvedReferences(request, [&](std::string_view name) {
        const std::string key(name);
        return extraVariables.contains(key) || environment.findVariable(key) != nullptr;
    });
    if (!missing.empty()) return unresolvedRecord(missing);
    // A request without variables to resolve or a token to refresh goes as it is, uncopied.
    const bool resolves = environment.hasVariables() || !extraVariables.empty();
    if (!resolves && !tokenRefresher_) return send(request, cancel, extraVariables, environment, settings, context);
    RequestData resolved = resolves ? resolveEnvironmentVariables(request, environment, extraVariables) : request;
    if (tokenRefresher_) {
        auto refreshed = tokenRefresher_->refreshIfNeeded(resolved);
        if (!refreshed)
            return refusalRecord(0, std::string(http_failure::name(http_failure::Failure::accessToken)),
                                 refreshed.error());
        resolved = std::move(*refreshed);
    }
    return send(resolved, cancel, extraVariables, environment, settings, context);
}

Result<ResponseWithMetrics> DioRequestDataSource::send(const RequestData& resolved, const CancelTokenPtr& cancel,
                                                       const ExtraVariables& extra,
                                                       const EnvironmentVariableResolver& resolver,
                                                       const std::optional<RequestSettingsModel>& settings,
                                                       const ExecuteContext& context) {
    // The query goes out as the URL field shows it: every pair in order, flags and empty values too
    // (a query still in the URL first, as the tab would show it). The URL the response is told
    // to have been sent to carries it, without the credential a query auth scheme adds.
    const SendUrls urls = sendUrlsOf(resolved, resolved.auth);
    const std::string& sentUrl = urls.sent;
    const auto sentTo = [&sentUrl](ResponseWithMetrics response) {
        response.sentUrl = sentUrl;
        return response;
    };
    std::optional<HeaderConfiguration> settingsHeaders;
    if (settings) {
        settingsHeaders = resolveSettingsHeaders(settings->headerConfiguration, resolver, extra);
        if (auto problem = DioSettingsConfigurator::sendProblem(settings->securityConfiguration,
                                                                settings->proxyConfiguration, *settingsHeaders))
            return sentTo(refusalRecord(0, "Invalid Settings", *problem));
        // The certificate the user set is shown or the request is not sent: never sent without it.
        if (const auto& cert = settings->securityConfiguration.clientCertificate;
            cert.enabled && !cert.certificatePath.empty())
            if (auto problem = http_failure::clientCertificateProblem(
                    {cert.certificatePath, cert.keyPath, cert.passphrase, cert.format}))
                return sentTo(
                    refusalRecord(0, std::string(http_failure::name(http_failure::Failure::clientCertificate)),
                                  "The request was not sent: " + *problem + " (Request Settings, Security tab)."));
    }
    TransferOptions options = settings ? configurator_.transferOptions(*settings) : TransferOptions{};
    options.bodyCapBytes = bodyCapBytes_;
    options.cancel = cancel;
    const Auth& auth = resolved.auth;
    options.http11Only = auth.type == AuthType::ntlm;

    // Every row of the request's own goes out, a name that repeats as often as it is written.
    HeaderMap headers;
    for (const auto& h : resolved.headers)
        if (h.active && !h.key.empty() && !h.value.empty()) headers.add(h.key, h.value);
    if (settingsHeaders) headers = DioSettingsConfigurator::applyCustomHeaders(headers, *settingsHeaders);
    const std::vector<std::string> credentialHeaders = request_auth::applyHeaders(auth, headers);
    const bool handshake = request_auth::needsHandshake(auth);

    auto url = parseRequestUrl(urls.wire);
    if (!url) return std::unexpected(url.error());

    auto body = buildBody(resolved.body, manualContentType(resolved.headers));
    if (!body) return std::unexpected(body.error());
    const std::string method = common::asciiUpper(resolved.method.empty() ? "GET" : resolved.method);
    auto signature = request_auth::signatureHeaders(auth, method, url->url, headers, body->signedBytes);
    if (!signature) return std::unexpected(signature.error());
    for (const auto& [name, value] : signature->entries()) headers.set(name, value);

    HttpRequest http;
    http.method = method;
    http.url = url->url;
    http.body = body->data;
    if (settings) {
        http.followRedirects = settings->httpConfiguration.followRedirects;
        http.maxRedirects = static_cast<int>(settings->httpConfiguration.maxRedirects);
        http.headers = configurator_.baseHeaders(*settings);
    }
    // A name of the request's own replaces the settings' base header of that name.
    for (const auto& entry : headers.entries()) http.headers.remove(entry.first);
    for (const auto& [name, value] : headers.entries()) http.headers.add(name, value);
    if (body->contentType) http.headers.set("Content-Type", *body->contentType);
    if (context.workspaceId) http.extra[CookieInterceptor::workspaceIdKey] = *context.workspaceId;
    if (handshake) http.validateStatus = [](std::optional<int>) { return true; };
    http.credentialHeaders = credentialHeaders;

    // What the transport would refuse is never sent: an error, not a status no server gave.
    if (const auto bad = badRequestText(http))
        return std::unexpected(Error{"invalid_request", "Invalid request: " + *bad});
    const auto started = Stopwatch::now();
    try {
        HttpTransferScope scope(std::move(options));
        HttpResult outcome = client_->send(http);
        if (outcome && handshake && outcome->statusCode == 401)
            outcome = request_auth::answerChallenge(*client_, auth, http, std::move(*outcome), requestUriOf(*url));
        if (!outcome) return sentTo(errorRecordFor(outcome.error(), elapsedMs(started)));
        ResponseWithMetrics result;
        result.durationMs = elapsedMs(started);
        result.statusCode = outcome->statusCode == 0 ? 200 : outcome->statusCode;
        result.statusMessage = statusText(result.statusCode, outcome->statusMessage);
        result.sizeKb = static_cast<double>(calculateResponseSize(*outcome)) / 1024.0;
        result.response = std::move(*outcome);
        return sentTo(std::move(result));
    } catch (const std::invalid_argument& e) {
        return sentTo(refusalRecord(elapsedMs(started),
                                    std::string(http_failure::name(http_failure::Failure::invalidRequest)),
                                    std::string("Invalid request: ") + e.what()));
    } catch (const std::exception& e) {
        return sentTo(failureRecord(elapsedMs(started), "Internal Error",
                                    std::string("An unexpected error occurred: ") + e.what()));
    }
}

std::vector<std::string> DioRequestDataSource::unresolvedReferences(const RequestData& request,
                                                                    const http_wire::HasValue& hasValue) {
    std::vector<std::string_view> texts{request.url};
    for (const auto& p : request.params)
        if (p.active) texts.insert(texts.end(), {p.key, p.value});
    for (const auto& h : request.headers)
        if (h.active) texts.insert(texts.end(), {h.key, h.value});
    const Body& body = request.body;
    switch (body.type) {
        case BodyType::raw:
            texts.push_back(body.rawContent);
            break;
        case BodyType::graphql:
            texts.insert(texts.end(), {body.graphqlQuery, body.graphqlVariables});
            break;
        case BodyType::urlEncoded:
            for (const auto& row : body.urlEncoded)
                if (row.active) texts.insert(texts.end(), {row.key, row.value});
            break;
        case BodyType::formData:
            for (const auto& row : body.formData)
                if (row.active) {
                    texts.push_back(row.key);
                    if (row.type != "File") texts.push_back(row.value);
                }
            break;
        case BodyType::none:
        case BodyType::binary:
            break;
    }
    const Auth& a = request.auth;
    switch (a.type) {
        case AuthType::basic:
            texts.insert(texts.end(), {a.username, a.password});
            break;
        case AuthType::bearer:
            texts.push_back(a.token);
            break;
        case AuthType::apiKey:
            texts.insert(texts.end(), {a.apiKey, a.apiValue});
            break;
        case AuthType::jwt:
            texts.insert(texts.end(), {a.jwtSecret, a.jwtPayload, a.jwtHeaderName, a.jwtPrefix});
            break;
        case AuthType::oauth2:
            if (!a.oauth2AccessToken.empty())
                texts.push_back(a.oauth2AccessToken);
            else
                texts.insert(texts.end(), {a.oauth2TokenURL, a.oauth2ClientId, a.oauth2ClientSecret, a.oauth2Scope});
            break;
        case AuthType::digest:
            texts.insert(texts.end(), {a.digestUsername, a.digestPassword});
            break;
        case AuthType::awsSigV4:
            texts.insert(texts.end(), {a.awsSigV4AccessKey, a.awsSigV4SecretKey, a.awsSigV4Region, a.awsSigV4Service,
                                       a.awsSigV4SessionToken});
            break;
        case AuthType::oauth1:
            texts.insert(texts.end(), {a.oauth1ConsumerKey, a.oauth1ConsumerSecret, a.oauth1Token, a.oauth1TokenSecret,
                                       a.oauth1Realm});
            break;
        case AuthType::hawk:
            texts.insert(texts.end(), {a.hawkId, a.hawkKey, a.hawkExt});
            break;
        case AuthType::ntlm:
            texts.insert(texts.end(), {a.ntlmUsername, a.ntlmPassword, a.ntlmDomain});
            break;
        case AuthType::none:
        case AuthType::inheritFromParent:
            break;
    }
    return http_wire::unresolvedReferences(texts, hasValue);
}

ResponseWithMetrics DioRequestDataSource::unresolvedRecord(const std::vector<std::string>& names) {
    std::string message = http_wire::unresolvedReferencesText(names, true);
    message[0] = 'U';
    return refusalRecord(0, std::string(http_failure::name(http_failure::Failure::unresolvedVariable)),
                         message +
                             " in the active environment or the collection's, folders' and request's variables. "
                             "The request was not sent.");
}

ResponseWithMetrics DioRequestDataSource::failureRecord(std::int64_t durationMs, std::string title,
                                                        std::string message) {
    ResponseWithMetrics r;
    r.errorRecord = true;
    r.failure = std::move(message);
    r.durationMs = durationMs;
    r.statusMessage = std::move(title);
    r.response.statusMessage = r.statusMessage;
    r.hasBody = false;
    return r;
}

ResponseWithMetrics DioRequestDataSource::refusalRecord(std::int64_t durationMs, std::string title,
                                                        std::string message) {
    auto r = failureRecord(durationMs, std::move(title), std::move(message));
    r.notSent = true;
    return r;
}

ResponseWithMetrics DioRequestDataSource::errorRecordFor(const HttpError& error, std::int64_t durationMs) {
    using K = HttpError::Kind;
    using F = http_failure::Failure;
    const auto name = [](F failure) { return std::string(http_failure::name(failure)); };
    std::string detail = httpErrorKindName(error.kind);
    if (!error.underlying.empty()) detail += " - underlying: " + error.underlying;
    RequestLogger::shared().logNetworkError(detail, LogError(error.message));
    // Only a refused status is a server's answer; every other failure got none that could be read.
    switch (error.kind) {
        case K::connectionTimeout:
            return failureRecord(durationMs, name(F::connectTimeout),
                                 error.message.empty()
                                     ? std::string("Connection timeout: the connection was not made within the "
                                                   "request's connect time-out.")
                                     : "Connection timeout: " + error.message + ".");
        case K::sendTimeout:
            return failureRecord(durationMs, name(F::sendTimeout),
                                 "Request send timeout: the request was not sent within its \"Total Timeout\" "
                                 "(Request Settings, Timeouts tab).");
        case K::receiveTimeout:
            return failureRecord(durationMs, name(F::receiveTimeout),
                                 error.message.empty()
                                     ? std::string("Request timeout: the server took too long to respond.")
                                     : "Request timeout: " + error.message + ".");
        case K::totalTimeout:
            return failureRecord(durationMs, name(F::totalTimeout),
                                 error.message +
                                     ". It is the \"Total Timeout\" of the request settings "
                                     "(Timeouts tab).");
        case K::badCertificate:
            return failureRecord(durationMs, name(F::certificate),
                                 "SSL certificate verification failed. The server's certificate is invalid, "
                                 "expired, or untrusted. Disable "
                                 "SSL verification in Request Settings to bypass (not recommended).");
        case K::badResponse: {
            if (!error.response)
                return failureRecord(
                    durationMs, "Server Error",
                    "Server responded with error: " + (error.message.empty() ? "Unknown error" : error.message));
            // The server's answer, titled by its own status: a redirect not followed is no server error.
            ResponseWithMetrics r;
            r.errorRecord = true;
            r.response = *error.response;
            r.durationMs = durationMs;
            r.statusCode = r.response.statusCode;
            r.statusMessage = statusText(r.statusCode, r.response.statusMessage);
            r.sizeKb = static_cast<double>(calculateResponseSize(r.response)) / 1024.0;
            return r;
        }
        case K::cancelled:
            return failureRecord(durationMs, name(F::cancelled), "Request was cancelled.");
        case K::transport:
        case K::connectionError:
            return failureRecord(durationMs, name(F::connection), connectionErrorMessage(error));
        case K::incompleteBody:
            return failureRecord(durationMs, name(F::incompleteBody), error.message);
        case K::malformedResponse:
            return failureRecord(durationMs, name(F::malformedResponse), "The server sent a " + error.message + ".");
        case K::clientCertificateRequired:
            return failureRecord(durationMs, name(F::clientCertificateRequired),
                                 common::asciiUpper(error.message.substr(0, 1)) + error.message.substr(1) + ".");
        case K::other:
        case K::unknown:
            break;
    }
    const std::string probe = !error.underlying.empty() ? error.underlying : error.message;
    // A head cut off or without end: the server's answer could not be read as HTTP, which the
    // collection runner names alike.
    if (probe.starts_with(http_head::kMalformed)) return failureRecord(durationMs, name(F::malformedResponse), probe);
    // A server that answers in plain text is no TLS server at all: no TLS setting helps.
    if (isPlainAnswerToTls(probe))
        return failureRecord(durationMs, name(F::tls),
                             "SSL/TLS handshake failed: the server did not answer in TLS, as a plain HTTP port "
                             "does. Check the address's scheme (http:// or https://) and port.");
    // Turning certificate checks off cannot help a server that takes none of the TLS versions
    // the request allows: the range is what to change.
    if (isTlsVersionRefusal(probe))
        return failureRecord(durationMs, name(F::tls),
                             "SSL/TLS handshake failed: the server accepts none of the TLS versions this request "
                             "allows. Change the TLS Version Range (Minimum, Maximum) in Request Settings, "
                             "Security tab.");
    if (isSslRelatedError(probe)) {
        const std::string certificate = describeSslError(error.underlying);
        return failureRecord(
            durationMs, name(F::tls),
            "SSL/TLS handshake failed. " +
                (certificate.empty()
                     ? (error.underlying.empty() ? std::string() : "(" + error.underlying + ")")
                     : certificate + " Disable SSL verification in Request Settings to bypass (not recommended)."));
    }
    const std::string why = !error.message.empty()      ? error.message
                            : !error.underlying.empty() ? error.underlying
                                                        : "Unknown error";
    return failureRecord(durationMs, "Unknown Error", "An unexpected error occurred: " + why);
}

// A connection the server ended is no fault of the user's network: the transport's message says
// what the server did (its plain "Connection failed" when it could not tell).
std::string DioRequestDataSource::connectionErrorMessage(const HttpError& error) {
    if (!error.message.empty() && error.message != "Connection failed")
        return "Connection error: " + error.message + ".";
    return "Connection error. Please check your internet connection.";
}

bool DioRequestDataSource::isSslRelatedError(const std::string& text) {
    const std::string t = common::asciiLower(text);
    for (const char* word : {"handshake", "certificate", "ssl", "tls", "x509", "pkix"})
        if (t.find(word) != std::string::npos) return true;
    return false;
}

bool DioRequestDataSource::isPlainAnswerToTls(const std::string& text) {
    // OpenSSL's words for a first record that is no TLS record (an HTTP answer read as one).
    const std::string t = common::asciiLower(text);
    return t.find("wrong version number") != std::string::npos || t.find("packet length too long") != std::string::npos;
}

bool DioRequestDataSource::isTlsVersionRefusal(const std::string& text) {
    const std::string t = common::asciiLower(text);
    for (const char* words :
         {"protocol version", "unsupported protocol", "no protocols available", "version too low", "version too high"})
        if (t.find(words) != std::string::npos) return true;
    return false;
}

std::string DioRequestDataSource::describeSslError(const std::string& text) {
    const std::string t = common::asciiLower(text);
    auto has = [&](const char* w) { return t.find(w) != std::string::npos; };
    if (has("expired") || has("0x800b0101")) return "The server's certificate has expired.";
    if (has("hostname") || has("0x800b010f")) return "The certificate hostname does not match.";
    if (has("self") || has("0x800b0109") || has("unknown ca"))
        return "The certificate is self-signed or from an unknown CA.";
    if (has("revoked") || has("0x800b010c")) return "The certificate has been revoked.";
    return "";
}

std::int64_t DioRequestDataSource::calculateResponseSize(const HttpResponse& response) {
    return static_cast<std::int64_t>(response.body.size());
}

}  // namespace tolvo
