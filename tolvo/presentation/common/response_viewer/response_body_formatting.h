#pragma once

#include <QString>

namespace tolvo {

// The formatting of response bodies for the body view. Pure functions of text: they run on
// workers as well as on the UI loop, and never fail (a body they cannot format comes back as
// it was).
namespace response_formatting {

inline constexpr int kImmediateLimit = 5000;  // formatted on the UI loop up to this length
inline constexpr int kLargeLimit = 500000;    // above: temporary files, plain text, no folding
inline constexpr int kLongLineLimit = 5000;

// "json" re-indented by two spaces; "xml" and "html" one tag per line; anything else as it is.
QString beautifyContent(const QString& content, const QString& contentType);
// One line per tag, two spaces per depth level (depth never below 0, closing tags at most 100 deep).
QString formatXmlHtml(const QString& content);
// Cuts lines longer than 5,000 characters into pieces of 5,000.
QString splitLongLines(const QString& text);
// The route of the largest bodies: through two temporary files in `directory` (removed after
// use), formatted and with long lines cut. On any failure, the content as it was.
QString beautifyViaFiles(const QString& content, const QString& contentType, const QString& directory);
// Lets go of a text the caller no longer shows. A large one is let go of on a worker: freeing
// many megabytes gives their pages back to the system, which would cost the UI loop milliseconds.
// Where others still share it, it lives on with them.
void releaseOffTheLoop(QString text);

}  // namespace response_formatting
}  // namespace tolvo
