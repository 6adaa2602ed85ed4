/*
 * Gives scripts a global console whose calls are turned into text lines, echoed to the optional
 * writer and kept in order in entries_.
 */
#include "internal/lumo/console_capture.h"

#include <ostream>

namespace tolvo::cli::lumo {

// The echo comes first because the line is moved into entries_ afterwards.
void ConsoleCapture::write(std::string line) {
    if (writer_) {
        *writer_ << line << '\n';
        writer_->flush();
    }
    entries_.push_back(std::move(line));
}

JSObjectRef ConsoleCapture::logFunction(jsc::Engine& engine, const std::string& levelWord) {
    // The function holds this object and the engine by address, so both must outlive its last
    // call.
    return engine.newFunction([this, &engine, levelWord](const jsc::Engine::Args& args, JSValueRef*) {
        std::string message;
        for (std::size_t i = 0; i < args.size(); ++i) message += (i ? " " : "") + engine.toText(args[i]);
        // With "WARN", the arguments "a" and 1 give "[WARN] a 1"; no arguments give "[WARN] ".
        write(levelWord.empty() ? message : "[" + levelWord + "] " + message);
        return engine.undefined();
    });
}

void ConsoleCapture::Register(jsc::Engine& engine) {
    JSObjectRef console = engine.newObject();
    engine.set(console, "log", logFunction(engine, ""));
    engine.set(console, "warn", logFunction(engine, "WARN"));
    engine.set(console, "error", logFunction(engine, "ERROR"));
    engine.set(console, "info", logFunction(engine, "INFO"));
    engine.set(console, "debug", logFunction(engine, "DEBUG"));
    engine.set(engine.global(), "console", console);
}

}  // namespace tolvo::cli::lumo
