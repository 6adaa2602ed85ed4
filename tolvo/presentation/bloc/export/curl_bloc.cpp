/*
 * Turns a request into a cURL command and remembers it, so that a later copy event needs no
 * request of its own. Generating stores the command together with its request, options, variables
 * and cookie names; copying reads them back and a reset empties them. Problems met while
 * generating or copying end in a CurlError state.
 */
#include "presentation/bloc/export/curl_bloc.h"

#include "core/required.h"

namespace tolvo {

CurlExportOptions defaultCurlExportOptions() {
    CurlExportOptions options;
    // The send offers compressed answers unless the request's settings say otherwise.
    options.compressRequest = true;
    return options;
}

CurlBloc::CurlBloc(CurlBlocDependencies deps) : Bloc(CurlInitial{}), deps_(std::move(deps)) {
    requireDependency(deps_.copyToClipboard, "CurlBloc", "a clipboard");
    requireDependency(deps_.clock, "CurlBloc", "a clock");
}

void CurlBloc::on(const GenerateCurlFromRequest& e) {
    emitState(CurlGenerating{});
    if (!CurlGenerator::canGenerate(e.request)) {
        std::string detail;
        for (const auto& error : CurlGenerator::getValidationErrors(e.request))
            detail += (detail.empty() ? "" : "\n") + error;
        emitState(CurlError{.title = "Cannot generate cURL command", .detail = detail});
        return;
    }
    try {
        auto command = CurlGenerator::generate(e.request, e.options, e.variables, e.context, *deps_.clock);
        // Nothing is stored until generate has returned, so a throw there leaves the previous
        // command in place. The member takes a copy because the local string is moved into the
        // state below.
        command_ = command;
        options_ = e.options;
        request_ = e.request;
        variables_ = e.variables;
        cookieNames_ = CurlGenerator::cookieNames(e.request, e.options, e.variables, e.context);
        emitState(CurlGenerated{
            .command = std::move(command), .request = e.request, .options = e.options, .cookieNames = cookieNames_});
    } catch (...) {
        emitState(CurlError{.title = "Generation error", .detail = errorDetail(std::current_exception())});
    }
}

void CurlBloc::on(const CopyCurlToClipboard&) {
    // An empty command counts as none, so the clipboard is never overwritten with nothing.
    if (!command_ || command_->empty()) {
        emitState(
            CurlError{.title = "No cURL command to copy", .detail = "Generate a cURL command first before copying."});
        return;
    }
    try {
        deps_.copyToClipboard(*command_);
    } catch (...) {
        emitState(CurlError{.title = "Failed to copy to clipboard", .detail = errorDetail(std::current_exception())});
        return;
    }
    // CurlCopied only passes by: the stored CurlGenerated follows at once, so the dialog shows its
    // command again.
    emitState(CurlCopied{.command = *command_});
    if (request_)
        emitState(CurlGenerated{
            .command = *command_, .request = *request_, .options = options_, .cookieNames = cookieNames_});
}

void CurlBloc::on(const ResetCurlState&) {
    command_.reset();
    request_.reset();
    variables_.reset();
    cookieNames_.clear();
    options_ = defaultCurlExportOptions();
    emitState(CurlInitial{});
}

}  // namespace tolvo
