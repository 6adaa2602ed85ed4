/*
 * Names the kind of a response body by looking at its text alone: JSON, HTML, XML, Javascript or,
 * when nothing fits, Text. The checks run in a fixed order and the first that accepts wins, so the
 * stricter ones come before the looser. Each check mixes sure signs with counts of weaker hints.
 * Labels of shorter bodies are kept in a process-wide cache behind a mutex, which is held for the
 * lookup and for the store but not for the detection between them.
 */
#include "presentation/common/response_viewer/response_type_detector.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace tolvo {
namespace {

constexpr int kCacheLimit = 100;
constexpr int kCacheEvict = 50;
// In characters; longer bodies are examined anew on each call and never enter the cache.
constexpr int kCachedBodyLimit = 10000;

// Both containers must hold the same keys, each once in the order list, and are touched only with
// the mutex held.
struct DetectionCache {
    std::mutex mutex;
    QHash<QString, QString> labels;
    std::vector<QString> order;  // insertion order of the keys
};

// A function-local static is built on first use, and the language makes that safe across threads.
// It takes no lock itself, so callers lock first.
DetectionCache& cache() {
    static DetectionCache instance;
    return instance;
}

// Counts patterns, not matches: one that matches ten times still adds 1.
int countFound(const QString& text, const std::vector<QRegularExpression>& patterns) {
    int found = 0;
    for (const auto& p : patterns)
        if (p.match(text).hasMatch()) ++found;
    return found;
}

QRegularExpression re(const char* pattern) {
    return QRegularExpression(QString::fromLatin1(pattern));
}

}  // namespace

QString ResponseTypeDetector::detectType(const QString& body) {
    const QString trimmed = body.trimmed();
    // Blank bodies are answered before the cache is touched.
    if (trimmed.isEmpty()) return QStringLiteral("Text");
    std::optional<QString> key;
    if (body.size() <= kCachedBodyLimit) {
        key = QString::number(qHash(body));
        std::lock_guard lock(cache().mutex);
        if (auto it = cache().labels.constFind(*key); it != cache().labels.constEnd()) return *it;
    }
    QString label = QStringLiteral("Text");
    try {
        // Runs without the lock, so slow patterns on one thread do not hold up lookups on another.
        label = performDetection(trimmed);
    } catch (...) {
    }
    // A label that fell back to Text after an exception is stored like any other.
    if (key) {
        std::lock_guard lock(cache().mutex);
        auto& c = cache();
        // At 100 keys the oldest 50 go, so the store that follows leaves 51. Dropping half at once
        // keeps the erase at the front of the vector rare.
        if (static_cast<int>(c.order.size()) >= kCacheLimit) {
            for (int i = 0; i < kCacheEvict; ++i) c.labels.remove(c.order[i]);
            c.order.erase(c.order.begin(), c.order.begin() + kCacheEvict);
        }
        // Another thread may have stored the same key since the lookup; listing it twice would
        // break the one-to-one match with the labels.
        if (!c.labels.contains(*key)) c.order.push_back(*key);
        c.labels.insert(*key, label);
    }
    return label;
}

int ResponseTypeDetector::cacheSize() {
    std::lock_guard lock(cache().mutex);
    return static_cast<int>(cache().labels.size());
}

void ResponseTypeDetector::clearCacheForTests() {
    // Both are emptied under one lock, as leftover keys in the order list would count towards the
    // limit.
    std::lock_guard lock(cache().mutex);
    cache().labels.clear();
    cache().order.clear();
}

// Expects trimmed text, since the checks look at its first and last characters. HTML is asked
// before XML because paired tags satisfy both: `<div><p>a</p></div>` is HTML by two fragments,
// while `<p>a</p>` has only one and ends as XML.
QString ResponseTypeDetector::performDetection(const QString& trimmed) {
    if (isJson(trimmed)) return QStringLiteral("JSON");
    if (trimmed.startsWith(u'<')) {
        if (isHtml(trimmed)) return QStringLiteral("HTML");
        if (isXml(trimmed)) return QStringLiteral("XML");
    }
    if (isJavaScript(trimmed)) return QStringLiteral("Javascript");
    return QStringLiteral("Text");
}

bool ResponseTypeDetector::isJson(const QString& text) {
    const bool object = text.startsWith(u'{') && text.endsWith(u'}');
    const bool array = text.startsWith(u'[') && text.endsWith(u']');
    // Only objects and arrays count, so a bare `42` or `true` is not taken for JSON although a
    // parser would accept it.
    if (!object && !array) return false;
    if (nlohmann::json::accept(text.toStdString())) return true;
    // Text in brackets that does not parse can still pass by its looks, for example with a
    // trailing comma.
    return hasJsonCharacteristics(text);
}

bool ResponseTypeDetector::hasJsonCharacteristics(const QString& text) {
    static const std::vector<QRegularExpression> patterns{
        re("\"\\s*:\\s*\""),      re("\"\\s*:\\s*\\d+"), re("\"\\s*:\\s*(?:true|false)\\b"),
        re("\"\\s*:\\s*null\\b"), re("\"\\s*:\\s*\\["),  re("\"\\s*:\\s*\\{")};
    // Two different kinds of value are needed: `{"a": 1, "b": "x",}` passes with a number and a
    // string, `{"a": 1, "b": 2,}` has only numbers and does not.
    return countFound(text, patterns) >= 2;
}

bool ResponseTypeDetector::isHtml(const QString& text) {
    const QString lower = text.toLower();
    // One of these settles it. `<html` is left open so that a tag with attributes matches too.
    for (const char* marker : {"<!doctype html>", "<html", "<head>", "<body>"})
        if (lower.contains(QLatin1String(marker))) return true;
    static const QStringList fragments{
        QStringLiteral("<div"),  QStringLiteral("<span"),    QStringLiteral("<p>"),      QStringLiteral("<a "),
        QStringLiteral("<img"),  QStringLiteral("<form"),    QStringLiteral("<input"),   QStringLiteral("<button"),
        QStringLiteral("<h1"),   QStringLiteral("<h2"),      QStringLiteral("<h3"),      QStringLiteral("<h4"),
        QStringLiteral("<h5"),   QStringLiteral("<h6"),      QStringLiteral("<ul"),      QStringLiteral("<ol"),
        QStringLiteral("<li"),   QStringLiteral("<table"),   QStringLiteral("<tr"),      QStringLiteral("<td"),
        QStringLiteral("<th"),   QStringLiteral("<nav"),     QStringLiteral("<header"),  QStringLiteral("<footer"),
        QStringLiteral("<main"), QStringLiteral("<section"), QStringLiteral("<article"), QStringLiteral("<aside"),
        QStringLiteral("<br"),   QStringLiteral("<hr"),      QStringLiteral("<strong"),  QStringLiteral("<em"),
        QStringLiteral("<b>"),   QStringLiteral("<i>"),      QStringLiteral("<script"),  QStringLiteral("<style"),
        QStringLiteral("<link"), QStringLiteral("<meta")};
    // Counts different fragments, so `<div>` repeated many times is still one.
    int found = 0;
    for (const QString& f : fragments)
        if (lower.contains(f) && ++found >= 2) return true;
    return false;
}

bool ResponseTypeDetector::isXml(const QString& text) {
    if (text.toLower().startsWith(QLatin1String("<?xml"))) return true;
    // A single hit is enough. The dot does not match a line feed, so an element whose text spans
    // lines is left to the structure check below.
    static const std::vector<QRegularExpression> patterns{re("<\\w+[^>]*/>"), re("<\\w+[^>]*>.*?</\\w+>"),
                                                          re("<!\\[CDATA\\[.*?\\]\\]>"), re("<!--.*?-->")};
    for (const auto& p : patterns)
        if (p.match(text).hasMatch()) return true;
    return hasXmlStructure(text);
}

bool ResponseTypeDetector::hasXmlStructure(const QString& text) {
    static const QRegularExpression opening(QStringLiteral("<\\w+[^/>]*>"));
    static const QRegularExpression closing(QStringLiteral("</\\w+>"));
    // Tags that close themselves are counted apart, as they have no closing partner and would
    // upset the balance.
    static const QRegularExpression selfClosing(QStringLiteral("<\\w+[^>]*/\\s*>"));
    const auto count = [&](const QRegularExpression& p) {
        int n = 0;
        auto it = p.globalMatch(text);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    };
    const int open = count(opening);
    // `<a>`, `1` and `</a>` on three lines give one opening and one closing tag, which passes. The
    // sum must be above 0 because text without tags is balanced as well, at 0 and 0.
    return open == count(closing) && open + count(selfClosing) > 0;
}

// One hint is too weak, as a word like "return" also occurs in prose. `const f = () => 1` passes
// with the declaration and the arrow; "Please return soon" has one hint and stays Text.
bool ResponseTypeDetector::isJavaScript(const QString& text) {
    static const std::vector<QRegularExpression> patterns{re("\\bfunction\\s+\\w+\\s*\\("),
                                                          re("\\b(?:const|let|var)\\s+\\w+\\s*="),
                                                          re("=>"),
                                                          re("\\bconsole\\.log\\s*\\("),
                                                          re("\\bif\\s*\\([^)]+\\)\\s*\\{"),
                                                          re("\\bfor\\s*\\([^)]+\\)\\s*\\{"),
                                                          re("\\bwhile\\s*\\([^)]+\\)\\s*\\{"),
                                                          re("\\breturn\\s+"),
                                                          re("\\b(?:class|extends)\\s+\\w+"),
                                                          re("\\bimport\\s+"),
                                                          re("\\bexport\\s+")};
    int found = 0;
    for (const auto& p : patterns)
        if (p.match(text).hasMatch() && ++found >= 2) return true;
    return false;
}

}  // namespace tolvo
