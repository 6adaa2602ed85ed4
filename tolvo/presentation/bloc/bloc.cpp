#include "presentation/bloc/bloc.h"

#include "core/logging/app_logger.h"

namespace tolvo {

std::string errorDetail(std::exception_ptr failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "An unexpected error occurred. Please try again.";
}

std::string errorMessage(std::string_view operation, std::exception_ptr failure) {
    return std::string(operation) + ": " + errorDetail(failure);
}

void BlocBase::reportUnhandled(const char* holder, std::exception_ptr failure) {
    static const AppLogger log = AppLogger::shared().scoped("presentation", "Bloc");
    log.error("Unhandled failure in a state holder", {.function = holder, .error = LogError(errorDetail(failure))});
}

}  // namespace tolvo
