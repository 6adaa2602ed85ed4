#include "presentation/common/response_viewer/response_body_bloc.h"

#include <QHash>

#include "presentation/common/response_viewer/response_body_formatting.h"

namespace tolvo {

ResponseBodyBloc::ResponseBodyBloc(QString temporaryDirectory, QObject* parent)
    : Bloc(ResponseBodyState{}, parent), temporaryDirectory_(std::move(temporaryDirectory)) {}

void ResponseBodyBloc::on(const FormatResponseBody& event) {
    const std::size_t hash = qHash(event.content);
    if (contentHash_ == hash && contentType_ == event.contentType) return;
    contentHash_ = hash;
    contentType_ = event.contentType;
    const int generation = state().generation + 1;
    const qsizetype length = event.content.size();
    if (length <= response_formatting::kImmediateLimit) {
        emitState({generation, false, response_formatting::beautifyContent(event.content, event.contentType)});
        return;
    }
    emitState({generation, true, {}});
    const auto deliver = [this, generation](QString formatted) {
        if (state().generation != generation) return;  // a later body took over
        emitState({generation, false, std::move(formatted)});
    };
    const auto unformatted = [this, generation, content = event.content](std::exception_ptr) {
        if (state().generation == generation) emitState({generation, false, content});
    };
    if (length <= response_formatting::kLargeLimit) {
        work([content = event.content,
              type = event.contentType] { return response_formatting::beautifyContent(content, type); },
             deliver, unformatted);
    } else {
        work([content = event.content, type = event.contentType,
              dir = temporaryDirectory_] { return response_formatting::beautifyViaFiles(content, type, dir); },
             deliver, unformatted);
    }
}

}  // namespace tolvo
