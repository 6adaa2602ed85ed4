#include "presentation/common/response_viewer/response_body_bloc.h"

#include "presentation/common/response_viewer/response_body_formatting.h"

namespace tolvo {

ResponseBodyBloc::ResponseBodyBloc(QString temporaryDirectory, QObject* parent)
    : Bloc(ResponseBodyState{}, parent), temporaryDirectory_(std::move(temporaryDirectory)) {}

void ResponseBodyBloc::on(const FormatResponseBody& event) {
    // The same text again is not formatted again. Compared, not hashed: hashing a body of many
    // megabytes would cost the UI loop more than comparing it, which mostly stops at the length
    // or at the shared buffer, and two bodies of equal hash would not both be shown.
    const auto sameText = [](const QString& a, const QString& b) {
        return a.size() == b.size() && (a.constData() == b.constData() || a == b);
    };
    if (content_ && sameText(*content_, event.content) && contentType_ == event.contentType) return;
    // The texts of the body before are let go of off the loop once nothing here holds them.
    QString contentBefore = content_ ? std::move(*content_) : QString();
    QString formattedBefore = state().formatted;
    const auto releaseBefore = [&] {
        response_formatting::releaseOffTheLoop(std::move(contentBefore));
        response_formatting::releaseOffTheLoop(std::move(formattedBefore));
    };
    content_ = event.content;
    contentType_ = event.contentType;
    const int generation = state().generation + 1;
    const qsizetype length = event.content.size();
    if (length <= response_formatting::kImmediateLimit) {
        emitState({generation, false, response_formatting::beautifyContent(event.content, event.contentType)});
        releaseBefore();
        return;
    }
    emitState({generation, true, {}});
    releaseBefore();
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
