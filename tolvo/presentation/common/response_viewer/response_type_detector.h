#pragma once

#include <QString>

namespace tolvo {

// Classifies a response body by its content alone as "JSON", "HTML", "XML", "Javascript" or
// "Text". Bodies of up to 10,000 characters are remembered by the hash of their text (at most
// 100 of them; the 50 oldest go when the cache is full). Safe to call from any thread.
class ResponseTypeDetector {
public:
    ResponseTypeDetector() = delete;

    static QString detectType(const QString& body);
    static int cacheSize();
    static void clearCacheForTests();

private:
    static QString performDetection(const QString& trimmed);
    static bool isJson(const QString& text);
    static bool hasJsonCharacteristics(const QString& text);
    static bool isHtml(const QString& text);
    static bool isXml(const QString& text);
    static bool hasXmlStructure(const QString& text);
    static bool isJavaScript(const QString& text);
};

}  // namespace tolvo
