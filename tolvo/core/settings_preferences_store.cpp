/*
 * Reads and writes typed preferences through one QSettings object guarded by one mutex. The typed
 * getters go through value() and the setters through setValue(), which take the lock themselves;
 * the mutex is not recursive, so neither may be called with it held. QSettings can return a value
 * set during this run with its own type, while one parsed from an INI file comes back as text, so
 * the getters and the write check cope with both.
 */
#include "core/settings_preferences_store.h"

#include <QStringList>

namespace tolvo {

namespace {

QString toQ(const std::string& s) {
    return QString::fromStdString(s);
}

// Whether the file, holding `stored`, holds `value` already: the same value, or the same text
// where the file gave back a text (an INI file keeps every scalar as its text).
bool holdsAlready(const QVariant& stored, const QVariant& value) {
    if (stored.typeId() == value.typeId()) return stored == value;
    if (stored.typeId() != QMetaType::QString) return false;
    const QString text = stored.toString();
    // For the integer 42 a stored "42" matches and the write is skipped, while "042" counts as a
    // change. Doubles and lists reach the default branch, so against a stored text they are
    // written again.
    switch (value.typeId()) {
        case QMetaType::Bool:
            return text == (value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        case QMetaType::Int:
        case QMetaType::LongLong:
            return text == QString::number(value.toLongLong());
        default:
            return false;
    }
}

}  // namespace

SettingsPreferencesStore::SettingsPreferencesStore() : settings_(std::make_unique<QSettings>()) {}

SettingsPreferencesStore::SettingsPreferencesStore(const QString& iniFilePath)
    : settings_(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat)) {}

std::optional<QVariant> SettingsPreferencesStore::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const QString k = toQ(key);
    if (!settings_->contains(k)) return std::nullopt;
    return settings_->value(k);
}

void SettingsPreferencesStore::setValue(const std::string& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    const QString k = toQ(key);
    // Any change rewrites the whole file, on the UI loop, and a file holding values of megabytes
    // took half a second for each: a value the file holds already is not written again (a start
    // writes back flags that are most often what they were).
    if (settings_->contains(k) && holdsAlready(settings_->value(k), value)) return;
    settings_->setValue(k, value);
}

std::optional<std::string> SettingsPreferencesStore::getString(const std::string& key) const {
    auto v = value(key);
    // QVariant reports a string list as convertible to QString, so lists are ruled out first. A
    // stored number or flag passes and comes back as its text, 42 as "42".
    if (!v || v->typeId() == QMetaType::QStringList || !v->canConvert<QString>()) return std::nullopt;
    return v->toString().toStdString();
}

std::optional<bool> SettingsPreferencesStore::getBool(const std::string& key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    if (v->typeId() == QMetaType::Bool) return v->toBool();
    const QString text = v->toString();
    // Just these two spellings count: a stored "1" or "True" gives nothing.
    if (text == QStringLiteral("true")) return true;
    if (text == QStringLiteral("false")) return false;
    return std::nullopt;
}

std::optional<std::int64_t> SettingsPreferencesStore::getInt(const std::string& key) const {
    auto v = value(key);
    if (!v || v->typeId() == QMetaType::Bool) return std::nullopt;
    bool ok = false;
    // Parsing the text form serves a typed number and a file's text alike. "3.5", or a number
    // beyond 64 bits, clears `ok` and gives nothing.
    const qlonglong n = v->toString().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<double> SettingsPreferencesStore::getDouble(const std::string& key) const {
    auto v = value(key);
    if (!v || v->typeId() == QMetaType::Bool) return std::nullopt;
    bool ok = false;
    const double d = v->toString().toDouble(&ok);
    if (!ok) return std::nullopt;
    return d;
}

std::optional<std::vector<std::string>> SettingsPreferencesStore::getStringList(const std::string& key) const {
    auto v = value(key);
    if (!v || (v->typeId() != QMetaType::QStringList && v->typeId() != QMetaType::QString)) return std::nullopt;
    std::vector<std::string> out;
    // An INI file gives a one-element list back as a plain text.
    for (const QString& s : v->toStringList()) out.push_back(s.toStdString());
    return out;
}

void SettingsPreferencesStore::setString(const std::string& key, const std::string& value) {
    setValue(key, toQ(value));
}
void SettingsPreferencesStore::setBool(const std::string& key, bool value) {
    setValue(key, value);
}
void SettingsPreferencesStore::setInt(const std::string& key, std::int64_t value) {
    // The cast selects QVariant's qlonglong constructor whatever type std::int64_t is on the
    // platform, and so gives a type that holdsAlready() compares with text.
    setValue(key, static_cast<qlonglong>(value));
}
void SettingsPreferencesStore::setDouble(const std::string& key, double value) {
    setValue(key, value);
}
void SettingsPreferencesStore::setStringList(const std::string& key, const std::vector<std::string>& value) {
    QStringList list;
    for (const auto& s : value) list << toQ(s);
    setValue(key, list);
}

bool SettingsPreferencesStore::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return settings_->contains(toQ(key));
}

void SettingsPreferencesStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    // QSettings also removes the keys below this one: removing "a" takes "a/b" with it.
    settings_->remove(toQ(key));
}

std::vector<std::string> SettingsPreferencesStore::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const QString& k : settings_->allKeys()) out.push_back(k.toStdString());
    return out;
}

void SettingsPreferencesStore::readNowFor(QThread* owner) {
    std::lock_guard lock(mutex_);
    (void)settings_->allKeys();
    // Qt lets an object be pushed to another thread but not pulled from one, so the caller must be
    // on the thread the QSettings object belongs to now. It must also have no parent, which holds
    // for both constructors.
    settings_->moveToThread(owner);
}

void SettingsPreferencesStore::sync() {
    std::lock_guard lock(mutex_);
    // Besides writing, this picks up changes that another process made to the file.
    settings_->sync();
}

}  // namespace tolvo
