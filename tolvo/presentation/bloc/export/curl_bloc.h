#pragma once

// The state behind one cURL export dialog: the command of a request under the chosen options,
// and its copy to the clipboard.

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "core/clock.h"
#include "model/export_options.h"
#include "model/request_data.h"
#include "presentation/bloc/bloc.h"
#include "services/export/curl_generator.h"

namespace tolvo {

// The options a cURL export dialog opens with.
CurlExportOptions defaultCurlExportOptions();

struct GenerateCurlFromRequest {
    RequestData request;
    CurlExportOptions options;
    std::optional<CurlGenerator::Variables> variables;
    CurlRequestContext context{};  // the inherited auth and the jar's cookies, once known
};
struct CopyCurlToClipboard {};
struct ResetCurlState {};
using CurlEvent = std::variant<GenerateCurlFromRequest, CopyCurlToClipboard, ResetCurlState>;

struct CurlInitial {
    bool operator==(const CurlInitial&) const = default;
};
struct CurlGenerating {
    bool operator==(const CurlGenerating&) const = default;
};
struct CurlGenerated {
    std::string command;
    RequestData request;
    CurlExportOptions options;
    std::vector<std::string> cookieNames{};  // of the cookies the command carries
    bool operator==(const CurlGenerated&) const = default;
};
struct CurlCopied {
    std::string command;
    bool operator==(const CurlCopied&) const = default;
};
struct CurlError {
    std::string title;
    std::string detail;
    bool operator==(const CurlError&) const = default;
};
using CurlState = std::variant<CurlInitial, CurlGenerating, CurlGenerated, CurlCopied, CurlError>;

struct CurlBlocDependencies {
    // Puts plain text on the clipboard; throws when it cannot.
    std::function<void(const std::string&)> copyToClipboard{};  // required
    const Clock* clock = nullptr;                               // required: dates the comment header
};

class CurlBloc : public Bloc<CurlBloc, CurlEvent, CurlState> {
public:
    explicit CurlBloc(CurlBlocDependencies deps);

private:
    friend Bloc;
    void on(const GenerateCurlFromRequest& e);
    void on(const CopyCurlToClipboard&);
    void on(const ResetCurlState&);

    CurlBlocDependencies deps_;
    std::optional<std::string> command_;
    CurlExportOptions options_ = defaultCurlExportOptions();
    std::optional<RequestData> request_;
    std::optional<CurlGenerator::Variables> variables_;
    std::vector<std::string> cookieNames_;
};

}  // namespace tolvo
