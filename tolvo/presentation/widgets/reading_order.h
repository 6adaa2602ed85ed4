#pragma once

class QWidget;

namespace tolvo {

// Tab goes through a window in the order a user reads it: its parts one after the other (the
// title bar, the activity bar, the sidebar, the tab strip, a tab's page, ...), each at one go,
// the parts in the order they stand, and in each part its controls top to bottom, then left to
// right. Controls made after the screen around them (a tree loaded late, a tab header, a page
// built on its first visit) take their place in it too.
class ReadingOrder {
public:
    // From now on, every window of the application is put in that order as Tab or Shift+Tab
    // is pressed in it.
    static void install();
    // Marks `part` as one of its window's parts: read as a whole, where it stands.
    static void markPart(QWidget* part);
    // Whether `widget` is a part: marked as one, or a scroll area (its page is read where the
    // area stands, however far it reaches below).
    static bool isPart(const QWidget* widget);
    // Puts the Tab stops of `window` in reading order now.
    static void apply(QWidget* window);
};

}  // namespace tolvo
