#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tolvo {

// Turns SIGTERM, SIGINT and SIGHUP into a call of `onRequest` on the UI loop (by default a quit of
// the application's event loop), so that a process asked to end shuts down as when it is quit:
// pending writes finish and the databases are checkpointed and closed. A second signal ends it at
// once. One instance at a time, made on the UI thread after the application object.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void()> onRequest = {}, QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    static void onSignal(int number);

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tolvo
