#include "core/zoom/zoom_manager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "core/preferences_store.h"

namespace tolvo {
namespace {

// The nearest value with one decimal, so steps land on 1.1 and not on 1.1000000000000001.
// Written and read without the locale: the application may run under one with a decimal comma.
double oneDecimal(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    double parsed = value;
    std::from_chars(text, written.ptr, parsed);
    return parsed;
}

}  // namespace

ZoomManager::ZoomManager(PreferencesStore& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences), log_(AppLogger::shared().scoped("zoom", "ZoomManager")) {}

void ZoomManager::initialize() {
    try {
        if (const auto stored = preferences_.getDouble(kPreferenceKey)) {
            // A broken value (not a number) would scale every text to nothing.
            if (!std::isfinite(*stored)) throw std::runtime_error("stored zoom level is not a finite number");
            zoomLevel_ = std::clamp(*stored, kMinimum, kMaximum);
        }
    } catch (const std::exception& e) {
        log_.warning("Error loading zoom level", {.function = "initialize", .error = LogError(e)});
    }
    emit changed();
}

void ZoomManager::zoomIn() {
    step(kStep);
}

void ZoomManager::zoomOut() {
    step(-kStep);
}

void ZoomManager::step(double delta) {
    const double clamped = std::clamp(zoomLevel_ + delta, kMinimum, kMaximum);
    if (clamped == zoomLevel_) return;
    zoomLevel_ = oneDecimal(clamped);
    save();
    emit changed();
}

void ZoomManager::resetZoom() {
    if (zoomLevel_ == 1.0) return;
    zoomLevel_ = 1.0;
    save();
    emit changed();
}

void ZoomManager::save() {
    try {
        preferences_.setDouble(kPreferenceKey, zoomLevel_);
    } catch (const std::exception& e) {
        log_.warning("Error saving zoom level", {.function = "_save", .error = LogError(e)});
    }
}

}  // namespace tolvo
