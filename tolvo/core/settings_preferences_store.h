#pragma once

#include <QSettings>
#include <QString>
#include <QThread>
#include <memory>
#include <mutex>

#include "core/preferences_store.h"

namespace tolvo {

// Preferences in a QSettings INI file. Values come back typed from text as
// the file holds them ("true", "42"...).
class SettingsPreferencesStore : public PreferencesStore {
public:
    // The application's own settings file (organisation and application name).
    SettingsPreferencesStore();
    // A given INI file (tests, other profiles).
    explicit SettingsPreferencesStore(const QString& iniFilePath);

    std::optional<std::string> getString(const std::string& key) const override;
    std::optional<bool> getBool(const std::string& key) const override;
    std::optional<std::int64_t> getInt(const std::string& key) const override;
    std::optional<double> getDouble(const std::string& key) const override;
    std::optional<std::vector<std::string>> getStringList(const std::string& key) const override;

    void setString(const std::string& key, const std::string& value) override;
    void setBool(const std::string& key, bool value) override;
    void setInt(const std::string& key, std::int64_t value) override;
    void setDouble(const std::string& key, double value) override;
    void setStringList(const std::string& key, const std::vector<std::string>& value) override;

    bool contains(const std::string& key) const override;
    void remove(const std::string& key) override;
    std::vector<std::string> keys() const override;

    // Writes pending changes to the file now (they are written soon anyway).
    void sync();

    // Parses the whole file now, on the calling thread (a worker), and hands the store to
    // `owner`, the thread that uses it from then on. The file's reader unescapes every value of
    // a section at its first read: for a file of megabytes that took a good part of a second.
    void readNowFor(QThread* owner);

private:
    std::optional<QVariant> value(const std::string& key) const;
    void setValue(const std::string& key, const QVariant& value);

    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace tolvo
