#pragma once

#include <QObject>

#include "core/logging/app_logger.h"

namespace tolvo {

class PreferencesStore;

// The application's zoom: one factor, 0.5 to 2.0 in steps of 0.1, by which all text of the
// window is drawn. Stored under "tolvo_zoom_level"; every change is written and then announced
// through `changed`; a step that changes nothing writes and announces nothing.
class ZoomManager : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kPreferenceKey = "tolvo_zoom_level";
    static constexpr double kMinimum = 0.5;
    static constexpr double kMaximum = 2.0;
    static constexpr double kStep = 0.1;

    // `preferences` (not owned) outlives the manager.
    explicit ZoomManager(PreferencesStore& preferences, QObject* parent = nullptr);

    // Reads the stored level (clamped, kept with all its decimals) and announces it.
    void initialize();
    double zoomLevel() const { return zoomLevel_; }
    void zoomIn();
    void zoomOut();
    void resetZoom();

signals:
    void changed();

private:
    void step(double delta);
    void save();

    PreferencesStore& preferences_;
    AppLogger log_;
    double zoomLevel_ = 1.0;
};

}  // namespace tolvo
