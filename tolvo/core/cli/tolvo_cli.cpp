/*
 * Starts the tolvo-cli program as a child process and turns its output, exit code and failures
 * into promises, line callbacks or a stream of entities. Children are started in three places:
 * startRunChild for runs, convert for conversions and runToEnd for commands whose whole output is
 * wanted. Each takes the program from binaryPath and the environment from childEnvironment, and
 * keeps running_ in step with the child's start and end. A conversion's lines are queued in the
 * stream, which hands them to its one listener either on the event loop or, decoded ahead, on
 * background workers.
 */
#include "core/cli/tolvo_cli.h"

#include <QCoreApplication>
#include <cstdio>
#include <system_error>
#include <utility>

#include "core/cli/cli_child.h"
#include "core/event_loop.h"
#include "core/installed_instance.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;

std::string trimmed(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(b, e - b + 1);
}

// Purely lexical after the absolute step, so the path need not exist and links are not followed.
// If the current folder cannot be determined, the path is normalized as it was given.
fs::path absoluteNormal(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    if (ec) abs = p;
    return abs.lexically_normal();
}

bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// An empty standard error gives the note alone; otherwise the note follows the trimmed text on a
// line of its own.
std::string withSignalNote(const std::string& err) {
    std::string text = trimmed(err);
    return text + (text.empty() ? "" : "\n") + "tolvo-cli ended abnormally (killed by a signal)";
}

std::string compact(const Json& value) {
    return json_read::dump(value);
}

// Text that is not JSON fails in the parser; valid JSON of another kind, such as [1], is refused
// here, so callers can rely on an object.
Json requireObjectOutput(const std::string& out, const char* command) {
    Json value = json_read::parse(trimmed(out));
    if (!value.is_object())
        throw RecordReadError(std::string("tolvo-cli ") + command + ": expected a JSON object on standard output");
    return value;
}

}  // namespace

// The base class is initialized first and reads both strings while they are still whole; only then
// are they moved into the members. The message has the trimmed text, stderr_ keeps it as received.
TolvoCliException::TolvoCliException(std::string command, int exitCode, std::string stderrText)
    : std::runtime_error("tolvo-cli " + command + " failed (exit " + std::to_string(exitCode) +
                         "): " + trimmed(stderrText)),
      command_(std::move(command)),
      exitCode_(exitCode),
      stderr_(std::move(stderrText)) {}

std::string formatTimeLimit(std::chrono::milliseconds limit) {
    using namespace std::chrono;
    // The parts are cut from one microsecond count: 90,500 ms is 90,500,000 microseconds, which
    // gives 0 hours, 1 minute, 30 seconds and a rest of 500,000, printed as "0:01:30.500000".
    // Hours are not wrapped at 24.
    const auto micros = duration_cast<microseconds>(limit).count();
    const long long hours = micros / 3'600'000'000LL;
    const long long minutes = micros / 60'000'000LL % 60;
    const long long seconds = micros / 1'000'000LL % 60;
    const long long rest = micros % 1'000'000LL;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%06lld", hours, minutes, seconds, rest);
    return text;
}

// ---- streamed run ----

void TolvoCliRun::cancel() {
    // A second call does nothing, so the force kill is not scheduled twice by repeated cancelling.
    if (cancelled_) return;
    cancelled_ = true;
    if (!child_) {
        // Not started yet, or over: nothing to stop, and nothing will start.
        if (!started_) promise_.reject(TolvoCliCancelledException());
        return;
    }
    // The group is asked to end first and forceKill_ schedules the kill for later. The promise is
    // not settled here: onFinished does that when the child has gone, and cancelled_ tells it
    // which error to give.
    child_->terminateGroup();
    if (forceKill_) forceKill_();
}

// cancel comes first so that the run is marked as cancelled before the kill ends it; otherwise the
// end would be reported as a crash.
void TolvoCliRun::cancelNow() {
    cancel();
    if (child_) child_->killGroup();
}

std::optional<std::int64_t> TolvoCliRun::processId() const {
    if (child_) return child_->processId();
    return std::nullopt;
}

// Meant for a run made by startRun, whose child is started without its input. Once the run is
// over, child_ is empty and the payload is dropped.
void TolvoCliRun::provideInput(std::string payload) {
    if (child_) child_->sendInput(std::move(payload));
}

// ---- conversion stream ----

void ImportedEntityStream::listen(Listener listener) {
    // A stream has one listener for its whole life. Events pushed before it arrived wait in
    // queued_, and deliver starts handing them over.
    if (listener_) throw std::logic_error("ImportedEntityStream: already listened to");
    listener_ = std::move(listener);
    deliver();
}

void ImportedEntityStream::listenOnWorker(Listener listener) {
    if (listener_) throw std::logic_error("ImportedEntityStream: already listened to");
    // Has to be set before deliver is called, which chooses between the loop and the workers by
    // it.
    onWorker_ = true;
    listener_ = std::move(listener);
    deliver();
}

// Ends the delivery only; the child is left to its own end or its limit. The flag is set before
// the queues are emptied, so later pushes are dropped.
void ImportedEntityStream::cancelSubscription() {
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    queued_.clear();
    decoded_.clear();
}

std::optional<std::int64_t> ImportedEntityStream::processId() const {
    if (child_) return child_->processId();
    return std::nullopt;
}

void ImportedEntityStream::push(Event event) {
    if (cancelled_) return;
    {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(event));
    }
    deliver();
}

// Called after every accepted push and when the listener arrives, whichever comes last: without a
// listener nothing is started and the events stay queued.
void ImportedEntityStream::deliver() {
    if (onWorker_) {
        bool start = false;
        {
            std::lock_guard lock(mutex_);
            start = listener_ && claimDecoding();
        }
        if (start) startDecoding();
        return;
    }
    std::lock_guard lock(mutex_);
    // One posted task empties the whole queue, so a burst of lines needs a single task and the
    // events keep their order.
    if (!listener_ || deliveryPosted_ || queued_.empty()) return;
    deliveryPosted_ = true;
    postToEventLoop([this, alive = std::weak_ptr<bool>(alive_)] {
        // The task holds the stream by a plain pointer; the expired token shows that the stream
        // was destroyed before the loop came to it.
        if (alive.expired()) return;
        {
            std::lock_guard lock(mutex_);
            // Cleared before the queue is emptied: an event pushed meanwhile posts a further task,
            // which at worst finds nothing to do.
            deliveryPosted_ = false;
        }
        for (;;) {
            Event next;
            {
                std::lock_guard lock(mutex_);
                if (cancelled_ || queued_.empty()) return;
                next = std::move(queued_.front());
                queued_.pop_front();
            }
            // Called without the lock, since the listener may call cancelSubscription, which takes
            // the same mutex. The flag is looked at again before the next event, so such a call
            // stops the rest.
            dispatch(next);
        }
    });
}

// The caller must hold mutex_. A true result reserves the one decoding task and obliges the caller
// to call startDecoding; two tasks at once could put entities out of order. A full decoded_
// refuses the claim, which bounds how far decoding runs ahead of the listener.
bool ImportedEntityStream::claimDecoding() {
    if (decodingPosted_ || cancelled_ || queued_.empty() || decoded_.size() >= kDecodedAhead) return false;
    decodingPosted_ = true;
    return true;
}

// Runs one step on a background worker and keeps the stream alive meanwhile. The stream must be
// owned by a shared_ptr, as shared_from_this throws otherwise.
void ImportedEntityStream::onWorker(void (ImportedEntityStream::*step)()) {
    // The stream is released on the loop, where it was made: it may hold the child.
    runInBackground([self = shared_from_this(), step]() mutable {
        ((*self).*step)();
        // The task is empty on purpose: it only carries the reference to the loop, so that if it
        // is the last one, the destructor runs there.
        postToEventLoop([keep = std::move(self)] {});
    });
}

void ImportedEntityStream::startDecoding() {
    onWorker(&ImportedEntityStream::decodeOnWorker);
}

// Moves events from queued_ to decoded_ in order, turning lines into entities. Errors and the end
// mark pass through unchanged, so they keep their place behind the lines that came before them.
// The decoding itself happens without the lock, so pushes are not held up by it.
void ImportedEntityStream::decodeOnWorker() {
    for (;;) {
        Event next;
        {
            std::lock_guard lock(mutex_);
            if (cancelled_ || queued_.empty() || decoded_.size() >= kDecodedAhead) {
                // The listener starts the decoding again once it has taken what is ahead.
                decodingPosted_ = false;
                return;
            }
            next = std::move(queued_.front());
            queued_.pop_front();
        }
        if (auto* line = std::get_if<std::string>(&next)) {
            try {
                auto entity = ImportedEntity::tryDecodeLine(*line);
                // A line that holds no entity is skipped without an event.
                if (!entity) continue;
                next = std::move(*entity);
            } catch (const std::exception& e) {
                // A line that cannot be decoded becomes an error event in its place, and decoding
                // goes on with the next line.
                next = std::make_exception_ptr(TolvoCliException(
                    "convert", -1, std::string("NDJSON decode failed: ") + e.what() + "\nline: " + *line));
            } catch (...) {
                next = std::make_exception_ptr(
                    TolvoCliException("convert", -1, "NDJSON decode failed: unknown error\nline: " + *line));
            }
        }
        bool start = false;
        {
            std::lock_guard lock(mutex_);
            // Goes back to the top rather than returning, as the check there is what clears
            // decodingPosted_.
            if (cancelled_) continue;
            decoded_.push_back(std::move(next));
            // Starts a delivering task only if none is active; an active one finds the new event
            // itself, because it clears deliveryPosted_ under this same lock when it sees decoded_
            // empty.
            start = !deliveryPosted_;
            deliveryPosted_ = true;
        }
        if (start) onWorker(&ImportedEntityStream::drainOnWorker);
    }
}

void ImportedEntityStream::drainOnWorker() {
    for (;;) {
        Event next;
        bool decode = false;
        {
            std::lock_guard lock(mutex_);
            if (cancelled_ || decoded_.empty()) {
                deliveryPosted_ = false;
                return;
            }
            next = std::move(decoded_.front());
            decoded_.pop_front();
            // Decoding that stopped at a full decoded_ resumes once it is down to half, so that it
            // takes up a batch and not a task for each event. On its way to empty the queue passes
            // this mark, so a stopped decoder is always claimed again.
            if (decoded_.size() <= kDecodedAhead / 2) decode = claimDecoding();
        }
        // Started before the listener is called, so the next entities are decoded while it works
        // on this one.
        if (decode) startDecoding();
        dispatch(next);
    }
}

// A line still in text form arrives here only on the event loop path and is decoded now; on the
// worker path it is already an entity or an error. An error does not end the stream: only the
// empty event, the last alternative, does.
void ImportedEntityStream::dispatch(Event& event) {
    if (auto* line = std::get_if<std::string>(&event)) {
        std::optional<ImportedEntity> entity;
        try {
            entity = ImportedEntity::tryDecodeLine(*line);
        } catch (const std::exception& e) {
            if (listener_->onError)
                listener_->onError(std::make_exception_ptr(TolvoCliException(
                    "convert", -1, std::string("NDJSON decode failed: ") + e.what() + "\nline: " + *line)));
            return;
        } catch (...) {
            if (listener_->onError)
                listener_->onError(std::make_exception_ptr(
                    TolvoCliException("convert", -1, "NDJSON decode failed: unknown error\nline: " + *line)));
            return;
        }
        if (entity && listener_->onEntity) listener_->onEntity(std::move(*entity));
    } else if (auto* decoded = std::get_if<ImportedEntity>(&event)) {
        if (listener_->onEntity) listener_->onEntity(std::move(*decoded));
    } else if (auto* error = std::get_if<std::exception_ptr>(&event)) {
        if (listener_->onError) listener_->onError(*error);
    } else {
        done_ = true;
        if (listener_->onDone) listener_->onDone();
    }
}

// ---- the wrapper ----

fs::path TolvoCliOptions::defaultBuildTreeDirectory() {
#ifdef TOLVO_BUILD_BIN_DIR
    return fs::path(TOLVO_BUILD_BIN_DIR);
#else
    // An empty path makes binaryPath leave out the build tree.
    return {};
#endif
}

TolvoCli::TolvoCli(TolvoCliOptions options)
    : options_(std::move(options)), children_(std::make_unique<detail::CliChildren>()) {
    // Checked here because the timers and the environment source are used without a test later on.
    if (!options_.timers) throw std::invalid_argument("TolvoCli: a timer factory is required");
    if (!options_.environment) throw std::invalid_argument("TolvoCli: an environment source is required");
}

TolvoCli::~TolvoCli() = default;

TolvoCli& TolvoCli::instance() {
    // An installed instance takes precedence at each call. The own one is built at the first call
    // that finds none installed, and needs an existing QCoreApplication for the folder.
    if (TolvoCli* installed = InstalledInstance<TolvoCli>::installed()) return *installed;
    static TolvoCli own(TolvoCliOptions{
        .applicationDirectory = QCoreApplication::applicationDirPath().toStdString(),
        .environment =
            [] {
                static const EnvironmentProxySettingsSource source;
                return WindowsProxyResolver::environmentWithSystemProxy(source,
                                                                        WindowsProxyResolver::processEnvironment());
            },
        .timers = &TimerFactory::system(),
    });
    return own;
}

void TolvoCli::install(TolvoCli* cli) {
    InstalledInstance<TolvoCli>::install(cli);
}

fs::path TolvoCli::binaryPath() {
    // Only a success is remembered. After a failure the next call searches again, so a program
    // that appears later is found.
    if (binary_) return *binary_;
    std::vector<fs::path> candidates{options_.applicationDirectory / "data" / "tolvo-cli",
                                     options_.applicationDirectory / "tolvo-cli"};
    if (!options_.buildTreeDirectory.empty()) {
        fs::path built = options_.buildTreeDirectory / "tolvo-cli";
        // The build tree may be the application's own folder; the same place is then neither
        // searched nor named in the error twice.
        if (absoluteNormal(built) != absoluteNormal(candidates[1])) candidates.push_back(built);
    }
    // The first existing file wins. For an application in /opt/app that is
    // /opt/app/data/tolvo-cli, then /opt/app/tolvo-cli, then the build tree.
    for (const auto& c : candidates) {
        if (isFile(c)) {
            binary_ = absoluteNormal(c);
            return *binary_;
        }
    }
    std::string looked;
    for (const auto& c : candidates) looked += (looked.empty() ? "" : ", ") + absoluteNormal(c).string();
    throw TolvoCliNotFoundError("tolvo-cli not found. Looked in: " + looked +
                                ". Rebuild the application so that the build puts tolvo-cli beside it.");
}

const ChildEnvironment& TolvoCli::childEnvironment() {
    // Asked for once and then kept, so children started later get the same environment even if the
    // system's proxy settings have changed. The returned reference points into this object.
    if (!environment_) environment_ = options_.environment();
    return *environment_;
}

int TolvoCli::runningChildren() const {
    // The count lies behind a pointer that the end callbacks copy, so they can lower it without
    // going through this object.
    return *running_;
}

std::shared_ptr<TolvoCliRun> TolvoCli::runWithStdin(std::function<void(const std::string&)> onLine,
                                                    std::string payload) {
    return startRunChild(std::move(onLine), std::move(payload));
}

void TolvoCli::cancelRuns() {
    // The list is emptied before the loop, so a run that a callback starts during the cancelling
    // neither disturbs the iteration nor is cancelled with the others. Runs already released are
    // skipped.
    for (const auto& weak : std::exchange(runs_, {}))
        if (auto run = weak.lock()) run->cancel();
}

// Starts the child before its payload is known; the payload follows through provideInput.
std::shared_ptr<TolvoCliRun> TolvoCli::startRun(std::function<void(const std::string&)> onLine) {
    return startRunChild(std::move(onLine), std::nullopt);
}

// Reports failures through the run's promise, including a missing program, so the caller gets a
// run in either case. The run is tied to its child by child_ and the callbacks, and endRun undoes
// that tie.
std::shared_ptr<TolvoCliRun> TolvoCli::startRunChild(std::function<void(const std::string&)> onLine,
                                                     std::optional<std::string> payload) {
    auto run = std::make_shared<TolvoCliRun>();
    fs::path program;
    const ChildEnvironment* env = nullptr;
    try {
        program = binaryPath();
        env = &childEnvironment();
    } catch (const std::exception& e) {
        run->promise_.reject(TolvoCliException("run", -1, std::string("spawn failed: ") + e.what()));
        return run;
    }

    auto child = children_->make();
    run->child_ = child;
    run->started_ = true;
    // The list holds weak references, so entries of released runs are cleared out at each start to
    // keep it from growing.
    std::erase_if(runs_, [](const std::weak_ptr<TolvoCliRun>& r) { return r.expired(); });
    runs_.push_back(run);
    TimerFactory& timers = *options_.timers;
    // Each signal step is held by the run until it ends; the force kills may fire after the
    // child has gone, harmlessly.
    detail::CliChild* c = child.get();  // the callbacks live in the child: never a shared_ptr to it there
    // The run owns this function, so it holds the run weakly; a strong reference would keep the
    // run alive through itself.
    run->forceKill_ = [run = std::weak_ptr<TolvoCliRun>(run), &timers, c] {
        auto r = run.lock();
        auto pid = c->processId();
        if (!r || !pid) return;
        r->killTimers_.push_back(
            timers.startSingleShot(kForceKillDelay, [pid = *pid] { detail::CliChild::killGroup(pid); }));
    };

    // The run holds the child and the child's callbacks hold the run. Resetting child_ breaks this
    // circle, and clearing limitTimer_ keeps the limit from firing on a finished run.
    auto endRun = [run, running = running_] {
        run->limitTimer_.reset();
        run->forceKill_ = nullptr;
        run->child_.reset();
        --*running;
    };
    // Raised before the start, so that a failure reported during the start already finds the child
    // counted when endRun lowers the count.
    ++*running_;
    detail::CliChild::Callbacks callbacks{
        .onLine =
            [onLine = std::move(onLine), weak = std::weak_ptr<TolvoCliRun>(run)](std::string line) {
                // A run is stopped only when it stops making progress: every line
                // it writes starts the limit again.
                if (auto r = weak.lock(); r && r->limitTimer_ && !r->timedOut_) r->limitTimer_->start(kRunLimit);
                // An empty line has restarted the limit above but is not passed on.
                if (line.empty() || !onLine) return;
                try {
                    onLine(line);
                } catch (...) {
                    // A listener's failure does not stop the run.
                }
            },
        .onOutputFailure =
            [run, c](std::exception_ptr failure) {
                // Nothing reads the rest of the output: the child must not run on unowned.
                run->limitTimer_.reset();
                // The caller gets the error now; the count and child_ are cleared when the killed
                // child's end is reported.
                c->killGroup();
                run->promise_.reject(failure);
            },
        .onFinished =
            [run, c, endRun](int code, bool crashed) {
                // Everything needed is read before endRun, which drops the run's reference to the
                // child that c points to.
                const bool timedOut = run->timedOut_;
                const bool cancelled = run->cancelled_;
                const std::string err = c->standardError();
                endRun();
                // The order matters: a child stopped by the limit or by a cancel has been ended by
                // a signal too, so testing crashed first would hide the real cause.
                if (timedOut) {
                    run->promise_.reject(TolvoCliTimeoutException(
                        "tolvo-cli run timed out: no result for " + formatTimeLimit(kRunLimit), kRunLimit));
                } else if (cancelled) {
                    run->promise_.reject(TolvoCliCancelledException());
                } else if (crashed) {
                    run->promise_.reject(TolvoCliException("run", -1, withSignalNote(err)));
                } else if (code != 0 && code != 1) {
                    // 0: every request passed, 1: some failed; any other code (a
                    // refused payload, a missing program, a crash of the tool) means
                    // the run itself failed.
                    run->promise_.reject(TolvoCliException("run", code, err));
                } else {
                    run->promise_.resolve(code);
                }
            },
        .onStartFailure =
            [run, endRun](std::string error) {
                endRun();
                run->promise_.reject(TolvoCliException("run", -1, "spawn failed: " + error));
            },
    };
    const std::vector<std::string> args{"--format", "ndjson"};
    try {
        if (payload)
            child->start(program, args, *env, std::move(payload), std::move(callbacks));
        else
            child->startWithInputLater(program, args, *env, std::move(callbacks));
    } catch (const std::exception& e) {
        // A start that throws is undone like a finished run, so the count and the child reference
        // do not stay behind.
        endRun();
        run->promise_.reject(TolvoCliException("run", -1, std::string("spawn failed: ") + e.what()));
        return run;
    }
    // If the start has already reported a failure or an end, child_ is empty and a limit would
    // have nothing to stop.
    if (run->child_) {
        run->limitTimer_ = timers.startSingleShot(kRunLimit, [weak = std::weak_ptr<TolvoCliRun>(run)] {
            auto r = weak.lock();
            if (!r || r->timedOut_ || !r->child_) return;
            // Set before the group is told to end, so that onFinished reports a time-out and lines
            // still arriving do not restart the limit.
            r->timedOut_ = true;
            r->child_->terminateGroup();
            if (r->forceKill_) r->forceKill_();
        });
    }
    return run;
}

// Does not throw for a missing file or program: both arrive as an error event followed by the end
// mark, which the stream keeps until someone listens.
std::shared_ptr<ImportedEntityStream> TolvoCli::convert(const fs::path& file, std::optional<std::string> fromFormat) {
    auto stream = std::make_shared<ImportedEntityStream>();
    const fs::path abs = absoluteNormal(file);
    if (!isFile(abs)) {
        stream->push(std::make_exception_ptr(TolvoCliException("convert", -1, "file not found: " + abs.string())));
        stream->push(std::monostate{});
        return stream;
    }
    fs::path program;
    const ChildEnvironment* env = nullptr;
    try {
        program = binaryPath();
        env = &childEnvironment();
    } catch (const std::exception& e) {
        stream->push(
            std::make_exception_ptr(TolvoCliException("convert", -1, std::string("spawn failed: ") + e.what())));
        stream->push(std::monostate{});
        return stream;
    }
    std::vector<std::string> args{"convert", "--to", "ndjson"};
    if (fromFormat) {
        args.push_back("--from");
        args.push_back(*fromFormat);
    }
    // The absolute form also keeps a file name from looking like an option: -x in /tmp is passed
    // as /tmp/-x.
    args.push_back(abs.string());

    // Shared by the callbacks and the timer. failed records that an output error has already been
    // pushed, so that the kill that follows it is not reported as a second one.
    struct State {
        std::unique_ptr<Timer> limit;
        bool timedOut = false;
        bool failed = false;
    };
    auto state = std::make_shared<State>();
    auto child = children_->make();
    detail::CliChild* c = child.get();
    stream->child_ = child;
    auto running = running_;
    ++*running;
    // As with a run, dropping child_ undoes the circle of stream, child and callbacks.
    auto end = [stream, state, running] {
        state->limit.reset();
        stream->child_.reset();
        --*running;
    };
    child->start(
        program, args, *env, std::nullopt,
        detail::CliChild::Callbacks{
            .onLine =
                // Decoded where the stream delivers it, off the loop for a listener on a worker.
            [stream](std::string line) { stream->push(std::move(line)); },
            .onOutputFailure =
                [stream, state, c](std::exception_ptr failure) {
                    state->failed = true;
                    state->limit.reset();
                    c->killGroup();
                    stream->push(failure);
                },
            .onFinished =
                [stream, state, c, end](int code, bool crashed) {
                    // Read before end, which gives up the stream's reference to the child.
                    const std::string err = c->standardError();
                    const bool timedOut = state->timedOut;
                    const bool failed = state->failed;
                    end();
                    if (timedOut) {
                        stream->push(std::make_exception_ptr(TolvoCliTimeoutException(
                            "tolvo-cli convert timed out after " + formatTimeLimit(kConvertLimit), kConvertLimit)));
                    } else if (!failed && crashed) {
                        stream->push(std::make_exception_ptr(TolvoCliException("convert", -1, withSignalNote(err))));
                    } else if (!failed && code != 0) {
                        stream->push(std::make_exception_ptr(TolvoCliException("convert", code, err)));
                    }
                    // Pushed after an error as well, so a listener can wait for the end mark in
                    // every outcome of a started child.
                    stream->push(std::monostate{});
                },
            .onStartFailure =
                [stream, end](std::string error) {
                    end();
                    stream->push(std::make_exception_ptr(TolvoCliException("convert", -1, "spawn failed: " + error)));
                    stream->push(std::monostate{});
                },
        });
    // Unlike a run's limit, this one covers the whole conversion: lines do not restart it, and the
    // group is killed at once without a request to end. The timer lies in the state, so it holds
    // the state weakly.
    if (stream->child_) {
        state->limit = options_.timers->startSingleShot(
            kConvertLimit, [state = std::weak_ptr<State>(state), child = std::weak_ptr<detail::CliChild>(child)] {
                auto s = state.lock();
                auto ch = child.lock();
                if (!s || !ch) return;
                s->timedOut = true;
                ch->killGroup();
            });
    }
    return stream;
}

// Resolves with any exit code, even after a crash, and leaves the judgement to checkedOutput. It
// rejects when the program is missing, cannot start, exceeds the limit or its output cannot be
// read.
Future<TolvoCli::Output> TolvoCli::runToEnd(std::string command, std::vector<std::string> args,
                                            std::optional<std::string> input, std::chrono::milliseconds limit) {
    Promise<Output> promise;
    fs::path program;
    const ChildEnvironment* env = nullptr;
    try {
        program = binaryPath();
        env = &childEnvironment();
    } catch (...) {
        // The original exception is passed on, so a caller can tell a missing program by its type;
        // runs and conversions wrap it in a TolvoCliException instead.
        promise.reject(std::current_exception());
        return promise.future();
    }
    struct State {
        std::unique_ptr<Timer> limit;
    };
    // Made before the timer exists, so that the end callback can already refer to the place where
    // the timer will be put.
    auto state = std::make_shared<State>();
    auto child = children_->make();
    detail::CliChild* c = child.get();
    auto running = running_;
    ++*running;
    auto end = [state, running] {
        state->limit.reset();
        --*running;
    };
    child->start(
        program, args, *env, std::move(input),
        detail::CliChild::Callbacks{
            .onLine = nullptr,
            .onOutputFailure =
                [promise, c](std::exception_ptr failure) {
                    c->killGroup();
                    promise.reject(failure);
                },
            .onFinished =
                [promise, c, end](int code, bool crashed) {
                    end();
                    promise.resolve(Output{
                        .out = c->standardOutput(), .err = c->standardError(), .exitCode = code, .crashed = crashed});
                },
            .onStartFailure =
                [promise, end, command](std::string error) {
                    end();
                    promise.reject(std::runtime_error("tolvo-cli " + command + " could not start: " + error));
                },
        });
    // A child that has already ended or failed to start gets no timer, as its end callback has run
    // and would not clear one.
    if (child->isRunning()) {
        // The caller is told at once; the kill's own end arrives later and changes nothing.
        state->limit = options_.timers->startSingleShot(
            limit, [promise, child = std::weak_ptr<detail::CliChild>(child), command, limit] {
                if (auto ch = child.lock()) ch->killGroup();
                promise.reject(TolvoCliTimeoutException(
                    "tolvo-cli " + command + " timed out after " + formatTimeLimit(limit), limit));
            });
    }
    return promise.future();
}

Future<std::string> TolvoCli::checkedOutput(std::string command, std::vector<std::string> args,
                                            std::optional<std::string> input, std::chrono::milliseconds limit) {
    return runToEnd(command, std::move(args), std::move(input), limit).then([command](const Output& o) {
        // The crash is tested first and given the code -1, as a killed program has no exit code of
        // its own. Apart from that only 0 passes, whereas a run also accepts 1. A throw in here
        // rejects the returned future.
        if (o.crashed) throw TolvoCliException(command, -1, withSignalNote(o.err));
        if (o.exitCode != 0) throw TolvoCliException(command, o.exitCode, o.err);
        return o.out;
    });
}

Future<AnalyzeResult> TolvoCli::analyze(const fs::path& file, std::optional<fs::path> existingNamesFile) {
    const fs::path abs = absoluteNormal(file);
    // Checked before a child is started, and reported through the future like the later failures.
    // The file of existing names is not checked here.
    if (!isFile(abs))
        return makeFailedFuture<AnalyzeResult>(
            std::make_exception_ptr(TolvoCliException("analyze", -1, "file not found: " + abs.string())));
    std::vector<std::string> args{"analyze"};
    if (existingNamesFile) {
        args.push_back("--existing-names-file");
        args.push_back(absoluteNormal(*existingNamesFile).string());
    }
    args.push_back(abs.string());
    return checkedOutput("analyze", std::move(args), std::nullopt, kAnalyzeLimit).then([](const std::string& out) {
        return AnalyzeResult::fromStdout(out);
    });
}

Future<Json> TolvoCli::parseCurl(std::string command) {
    // The command travels on standard input, so it needs no quoting and no argument length limit
    // applies to it.
    return checkedOutput("parse-curl", {"parse-curl"}, std::move(command), kCurlLimit).then([](const std::string& out) {
        return requireObjectOutput(out, "parse-curl");
    });
}

Future<std::string> TolvoCli::exportCurl(const Json& request) {
    return checkedOutput("export-curl", {"export-curl"}, compact(request), kCurlLimit).then([](const std::string& out) {
        return trimmed(out);
    });
}

Future<std::string> TolvoCli::exportTolvo(const Json& payload, bool pretty, bool maskSecrets) {
    // With pretty true and maskSecrets false the arguments are export-tolvo --pretty=true
    // --mask-secrets=false. Both switches are always written out, so the program's defaults play
    // no part. The output is returned untrimmed.
    return checkedOutput("export-tolvo",
                         {"export-tolvo", std::string("--pretty=") + (pretty ? "true" : "false"),
                          std::string("--mask-secrets=") + (maskSecrets ? "true" : "false")},
                         compact(payload), kExportTolvoLimit);
}

Future<std::string> TolvoCli::exportTolvoEnv(const Json& environment, bool pretty, bool maskSecrets) {
    return checkedOutput("export-tolvo-env",
                         {"export-tolvo-env", std::string("--pretty=") + (pretty ? "true" : "false"),
                          std::string("--mask-secrets=") + (maskSecrets ? "true" : "false")},
                         compact(environment), kExportTolvoEnvLimit);
}

Future<Json> TolvoCli::gitExport(const fs::path& outputFolder, const Json& payload) {
    // The folder is made absolute, so it does not depend on the child's working folder. The
    // program's answer must be a JSON object, or the future fails.
    return checkedOutput("git-export", {"git-export", "--output", absoluteNormal(outputFolder).string(), "--force"},
                         compact(payload), kGitExportLimit)
        .then([](const std::string& out) { return requireObjectOutput(out, "git-export"); });
}

Future<Json> TolvoCli::exportPresetToYaml(const fs::path& outputFolder, std::string payload) {
    // The payload is already text and is sent as it is, without being parsed or written anew.
    return checkedOutput("export", {"export", "--output", absoluteNormal(outputFolder).string(), "--force"},
                         std::move(payload), kExportLimit)
        .then([](const std::string& out) { return requireObjectOutput(out, "export"); });
}

Future<std::string> TolvoCli::version(std::optional<std::chrono::milliseconds> timeout) {
    // Without a timeout from the caller kVersionLimit applies. The line break after the printed
    // version is trimmed off.
    return checkedOutput("version", {"--version"}, std::nullopt, timeout.value_or(kVersionLimit))
        .then([](const std::string& out) { return trimmed(out); });
}

}  // namespace tolvo
