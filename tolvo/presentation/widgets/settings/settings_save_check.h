#pragma once

#include <QWidget>

#include "model/request_settings_model.h"

namespace tolvo {

// The check every request-settings editor runs before it stores: the validator's errors are
// shown in "Validation Errors" and stop the save; its warnings are shown in "Warnings" and the
// save goes on only on "Continue". True when the record may be stored.
bool confirmSettingsSave(QWidget* parent, const RequestSettingsModel& settings);

// The "Error" dialog of a failed load, store or reset, with one "OK".
void showSettingsError(QWidget* parent, const QString& message);

}  // namespace tolvo
