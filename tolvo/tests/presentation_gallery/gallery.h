#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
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

// What the sheets share (a world of fixtures, a fake clock, a dialog): made on first use with
// `args` and ended before the application object goes, newest first, since ending it may reach the
// application's thread pool and event loop. Hold it in a function-local static reference.
void atGalleryEnd(std::function<void()> end);
template <class T, class... Args>
T& keep(Args&&... args) {
    auto* made = new T(std::forward<Args>(args)...);
    atGalleryEnd([made] { delete made; });
    return *made;
}
// Runs what `atGalleryEnd` was given, newest first (the gallery's main does, before it ends).
void endGallery();

// Where each pass of the gallery writes, below its output folder: "" at the zoom of a first
// start, then "zoom-1.2/" for the window zoomed in twice (Ctrl+= pressed two times).
std::vector<QString> zoomFolders();

// A window of the given size holding `content` with a caption above each entry.
QWidget* page(const QString& title, const std::vector<std::pair<QString, QWidget*>>& entries, int width = 720);
// Photographs the running application in its main states, light and dark, into
// <output>/<light|dark>/app_*.png, then zoomed in by its keys into <output>/zoom-1.2/<light|dark>/ (with `only`, when
// it begins with "app", those whose names hold it); the number written, or -1 when the application did not reach a
// state. The application is shut down before it returns.
int photographRunningApp(const QString& output, const QString& only);
// With TOLVO_GALLERY_ROOM set, names on stderr the texts of `root` that have less room than they
// ask for; `sheet` says where.
void reportTightTexts(QWidget* root, const QString& sheet);
// `under` photographed with `popup` (an open drop-down list or menu, a window of its own) drawn
// where it shows over it: a widget holding that picture, for a sheet to name as what to photograph.
QWidget* withPopup(QWidget* under, QWidget* popup);
// Lets queued work and timers that are due run for `ms` milliseconds.
void pump(int ms = 50);

}  // namespace tolvo::gallery
