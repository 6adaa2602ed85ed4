#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace tolvo {

enum class WindowEffect { mica, acrylic, solid };

struct BackdropRequest {
    WindowEffect effect = WindowEffect::solid;
    QColor color;  // tint of acrylic and colour of solid; unused by mica
    bool dark = false;
    bool operator==(const BackdropRequest&) const = default;
};

// The window backdrop facility. Windows offers mica, acrylic and solid effects; the form
// below is ours for platforms without them.
class WindowBackdrop {
public:
    virtual ~WindowBackdrop() = default;
    virtual void setEffect(QWidget* window, const BackdropRequest& request) = 0;
};

// Paints the window's background in one opaque colour (mica and acrylic have no equivalent
// here) and remembers the last request.
class SolidColorBackdrop : public WindowBackdrop {
public:
    void setEffect(QWidget* window, const BackdropRequest& request) override;
    std::optional<BackdropRequest> lastRequest() const { return last_; }
    int requestCount() const { return count_; }

    static QColor paintedColor(const BackdropRequest& request);

private:
    std::optional<BackdropRequest> last_;
    int count_ = 0;
};

}  // namespace tolvo
