#pragma once

// The desktop application the way the benchmarks that drive it start it: the real composition
// root with its databases and window, in-memory preferences and credentials, and a link server
// name of this process alone, so that a benchmark never meets a running copy of the application.

#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/application.h"
#include "core/credential_store.h"
#include "core/preferences_store.h"

class QWidget;

namespace tolvo::bench {

struct BenchStores {
    InMemoryPreferencesStore preferences;
    InMemoryCredentialStore credentials;
};

// The options of an application started by the benchmark `name`.
TolvoApplication::Options benchAppOptions(BenchStores& stores, const std::string& name, bool showWindow = true);

// The home page of the local workspace shows its layout.
bool homePageShown();

// The application on a fresh profile (a home folder of its own, removed at the end), its window
// shown at `windowSize`, on the home page of its local workspace with the workspace and its
// collection tree loaded. `ready` says whether it got there.
class RunningApp {
public:
    RunningApp(const std::string& name, QSize windowSize);
    ~RunningApp();
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    // The local workspace's id; 0 before it is loaded.
    std::int64_t workspaceId() const;

    std::filesystem::path home;
    BenchStores stores;
    std::unique_ptr<TolvoApplication> app;
    bool ready = false;
};

// A press and release of the left button the way a pointer makes them: moved onto `at` (the
// widget's centre by default) first.
void click(QWidget* widget, QPoint at = {});

}  // namespace tolvo::bench
