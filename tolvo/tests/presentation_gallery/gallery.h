#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace tolvo::gallery {

// One picture of the gallery: a window built afresh for each theme. `grab` names the widget
// to photograph when it is not the window itself (a dialog over it).
struct Sheet {
    QString name;
    std::function<QWidget*(QWidget*& grab)> build;
};

// Each file of sheets registers its own with TOLVO_GALLERY_SHEETS(function returning them), so
// that a screen joins the gallery by adding one file here.
struct SheetGroup {
    explicit SheetGroup(std::function<std::vector<Sheet>()> sheets);
};
std::vector<Sheet> allSheets();
#define TOLVO_GALLERY_SHEETS(function) static const ::tolvo::gallery::SheetGroup function##Registered(function)

// A window of the given size holding `content` with a caption above each entry.
QWidget* page(const QString& title, const std::vector<std::pair<QString, QWidget*>>& entries, int width = 720);
// Lets queued work and timers that are due run for `ms` milliseconds.
void pump(int ms = 50);

}  // namespace tolvo::gallery
