#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace tolvo {

// Glyphs are named by their code points in the Windows icon font; that font is not
// available everywhere, so each glyph is drawn from a bundled SVG of our own.
namespace glyph {
inline constexpr char32_t kSun = 0xE706;
inline constexpr char32_t kChevronDown = 0xE70D;
inline constexpr char32_t kChevronUp = 0xE70E;
inline constexpr char32_t kEdit = 0xE70F;
inline constexpr char32_t kAdd = 0xE710;
inline constexpr char32_t kMore = 0xE712;
inline constexpr char32_t kSearch = 0xE721;
inline constexpr char32_t kSend = 0xE724;
inline constexpr char32_t kLock = 0xE72E;
inline constexpr char32_t kCheckMark = 0xE73E;
inline constexpr char32_t kDelete = 0xE74D;
inline constexpr char32_t kSave = 0xE74E;
inline constexpr char32_t kChevronLeft = 0xE76B;
inline constexpr char32_t kChevronRight = 0xE76C;
inline constexpr char32_t kGripper = 0xE76F;
inline constexpr char32_t kGlobe = 0xE774;
inline constexpr char32_t kPage = 0xE7C3;
inline constexpr char32_t kPaste = 0xE77F;
inline constexpr char32_t kCalendar = 0xE787;
inline constexpr char32_t kView = 0xE7B3;
inline constexpr char32_t kWarning = 0xE7BA;
inline constexpr char32_t kHistory = 0xE81C;
inline constexpr char32_t kClock = 0xE823;
inline constexpr char32_t kOpenFolder = 0xE838;
inline constexpr char32_t kClear = 0xE894;
inline constexpr char32_t kDownload = 0xE896;
inline constexpr char32_t kClosePane = 0xE89F;
inline constexpr char32_t kDocument = 0xE8A5;
inline constexpr char32_t kOpenInNewWindow = 0xE8A7;
inline constexpr char32_t kReplace = 0xE8AB;
inline constexpr char32_t kReplaceAll = 0xE8AC;
inline constexpr char32_t kImport = 0xE8B5;
inline constexpr char32_t kFolder = 0xE8B7;
inline constexpr char32_t kClose = 0xE8BB;
inline constexpr char32_t kCut = 0xE8C6;
inline constexpr char32_t kCopy = 0xE8C8;
inline constexpr char32_t kDash = 0xE921;
inline constexpr char32_t kCode = 0xE943;
inline constexpr char32_t kLightning = 0xE945;
inline constexpr char32_t kInfo = 0xE946;
inline constexpr char32_t kErrorBadge = 0xEA39;
inline constexpr char32_t kCircleRing = 0xEA3A;
inline constexpr char32_t kStatusError = 0xEB90;
inline constexpr char32_t kCompleted = 0xEC61;
inline constexpr char32_t kMoon = 0xEC8A;
inline constexpr char32_t kHide = 0xED1A;
inline constexpr char32_t kExport = 0xEDE1;
inline constexpr char32_t kLibrary = 0xE8F1;
inline constexpr char32_t kSync = 0xE895;
inline constexpr char32_t kCloud = 0xE753;
inline constexpr char32_t kRinger = 0xEA8F;
inline constexpr char32_t kShield = 0xEA18;
inline constexpr char32_t kMaximize = 0xE922;
inline constexpr char32_t kRestore = 0xE923;
inline constexpr char32_t kStorage = 0xEFC7;
// Application images, drawn and tinted the same way, under code points of our own.
inline constexpr char32_t kBracesVariable = 0xF0001;
inline constexpr char32_t kTextWrap = 0xF0002;
inline constexpr char32_t kTextWrapOff = 0xF0003;
inline constexpr char32_t kCookies = 0xF0004;
inline constexpr char32_t kExpandAll = 0xF0005;
inline constexpr char32_t kCollapseAll = 0xF0006;
inline constexpr char32_t kZoomIn = 0xF0007;
inline constexpr char32_t kZoomOut = 0xF0008;
inline constexpr char32_t kSettings = 0xE713;
inline constexpr char32_t kColorPalette = 0xE790;
inline constexpr char32_t kExclamation = 0xE171;
inline constexpr char32_t kPeople = 0xE716;
inline constexpr char32_t kRecent = 0xE823;
inline constexpr char32_t kSwitchUser = 0xE748;
inline constexpr char32_t kReadMail = 0xE8C3;
inline constexpr char32_t kCloudDownload = 0xEBD3;
inline constexpr char32_t kCloudOffline = 0xEC9C;
inline constexpr char32_t kRefresh = 0xE72C;
inline constexpr char32_t kUp = 0xE74A;
inline constexpr char32_t kDown = 0xEF42;
inline constexpr char32_t kCompletedCircle = 0xE930;
inline constexpr char32_t kEnvironmentEditor = 0xF5B4;
}  // namespace glyph

bool hasGlyph(char32_t codePoint);
// The glyph in one colour; dark parts of the drawing take the colour, light parts stay clear.
QPixmap glyphPixmap(char32_t codePoint, int size, const QColor& color, qreal devicePixelRatio = 1.0);
void paintGlyph(QPainter& painter, const QRectF& rect, char32_t codePoint, const QColor& color);
// A bundled vector image by name ("cloud_sync"), tinted like a glyph.
QPixmap imagePixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1.0);
// A filled circle of `diameter` in the middle of a clear square of `size` (a status or method dot).
QPixmap dotPixmap(int size, qreal diameter, const QColor& color);

}  // namespace tolvo
