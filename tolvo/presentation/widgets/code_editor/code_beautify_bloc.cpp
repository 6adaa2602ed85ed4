/*
 * Hands a beautify to background work and publishes a running state, then a finished one.
 */
#include "presentation/widgets/code_editor/code_beautify_bloc.h"

#include "presentation/widgets/code_editor/code_beautifier.h"

namespace tolvo {

void CodeBeautifyBloc::on(const BeautifyRequested& event) {
    const int request = ++latest_;
    CodeBeautifyState running = state();
    running.running = true;
    emitState(running);
    work([text = event.text, language = event.language] { return CodeBeautifier::beautifyCode(text, language); },
         [this, request, source = event.text](QString result) {
             // With requests 1 and 2 started, latest_ is 2, so 1's late outcome is dropped.
             if (request != latest_) return;
             emitState({state().revision + 1, false, source, std::move(result)});
         },
         [this, request, source = event.text](std::exception_ptr) {
             if (request != latest_) return;
             // A failure finishes with the source as its own result.
             emitState({state().revision + 1, false, source, source});
         });
}

}  // namespace tolvo
