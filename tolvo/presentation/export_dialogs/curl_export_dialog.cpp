/*
 * Builds a modal dialog that turns one request into a cURL command, lets the user adjust how it is
 * generated, and copies it or writes it to a file. Option changes, the arrival of loaded variables
 * and copy requests go to a CurlBloc as events, and its state changes come back through one
 * handler that ends in render(). Saving bypasses the bloc: it runs synchronously in the dialog and
 * records its outcome in a few flags. render() derives what the widgets show from the bloc state,
 * the current options and those flags, so a change to any of them has to be followed by a render.
 * Single-shot timers clear the short-lived "Copied!", "Saved!" and "Save failed" notices.
 */
#include "presentation/export_dialogs/curl_export_dialog.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/required.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/dialogs/tinted_box.h"
#include "presentation/export_dialogs/curl_syntax_highlighter.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/file_choosers.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/pointer_control.h"
#include "presentation/widgets/selection_controls.h"

namespace tolvo {
namespace {

// How long each notice stays up before its timer clears the flag behind it and renders again. The
// error gets a second more than the two success notices.
constexpr std::chrono::milliseconds kCopiedFor{2000};
constexpr std::chrono::milliseconds kSavedFor{2000};
constexpr std::chrono::milliseconds kSaveErrorFor{3000};

struct OptionBox {
    const char* label;
    // A pointer to member rather than a value: the same table entry serves to read a flag with
    // options_.*option when rendering and to write it in setOption(), so a new check box needs
    // only a new row in the table.
    bool CurlExportOptions::*option;
};
struct OptionGroup {
    const char* title;
    std::vector<OptionBox> boxes;
};

// The order here is the order on screen. The constructor recognises the cookies and variables
// entries by their member pointer, not by label or position, so entries can be reworded or moved
// without losing the extra line shown beneath those two.
const std::vector<OptionGroup>& optionGroups() {
    static const std::vector<OptionGroup> groups{
        {"Format",
         {{"Multi-line format", &CurlExportOptions::multiLine},
          {"Include comments", &CurlExportOptions::includeComments}}},
        {"Content",
         {{"Include headers", &CurlExportOptions::includeHeaders},
          {"Include authentication", &CurlExportOptions::includeAuth},
          {"Include cookies", &CurlExportOptions::includeCookies},
          {"Include User-Agent", &CurlExportOptions::includeUserAgent}}},
        {"Advanced",
         {{"Resolve environment variables", &CurlExportOptions::resolveVariables},
          {"Follow redirects (-L)", &CurlExportOptions::followRedirects},
          {"Ignore SSL errors (-k)", &CurlExportOptions::ignoreSSLErrors},
          {"Enable compression (--compressed)", &CurlExportOptions::compressRequest}}},
    };
    return groups;
}

QColor errorColor(bool dark) {
    return pick(dark, 0xFFFF99A4, 0xFFC42B1C);
}
QColor warningColor(bool dark) {
    return pick(dark, 0xFFFCE100, 0xFF9D5D00);
}

// "Save failed" and the other messages follow the application's rule: a typed exception's own
// text, anything else the general sentence.
QString failureText(std::exception_ptr failure) {
    return QString::fromStdString(errorDetail(std::move(failure)));
}

// The button starts without a handler; render() later supplies the handler, icon and tooltip
// through setProps(). The fixed size keeps the header from shifting when the icon changes or the
// loading state appears.
ButtonWidget* iconButton(const QString& name, char32_t icon, QWidget* parent) {
    auto* button =
        new ButtonWidget({.variant = ButtonVariant::secondary, .size = ButtonSize::small, .icon = icon}, parent);
    button->setFixedSize(32, 32);
    button->setObjectName(name);
    return button;
}

}  // namespace

// One option: the kit's check box draws its label on a single line, which the narrow options
// column would cut off, so the label here is a wrapping text beside a bare box. The whole row
// is the target of clicks and of the keyboard.
class WrappingCheckRow : public PointerControl {
public:
    WrappingCheckRow(const QString& label, QWidget* parent) : PointerControl(parent) {
        setObjectName(QStringLiteral("curlOptionRow ") + label);
        setAccessibleName(label);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        auto* row = rowOf(this, 8);
        row->setContentsMargins(2, 2, 2, 2);
        box_ = new CheckboxWidget({.label = std::nullopt, .size = CheckboxSize::small}, this);
        box_->setObjectName(QStringLiteral("curlOption ") + label);
        box_->setAccessibleName(label);
        row->addWidget(box_, 0, Qt::AlignTop);
        auto style = AppTextStyles::fluentCaption(theme()).withWeight(500);
        text_ = styledLabel(label, style, this, true);
        text_->setObjectName(QStringLiteral("curlOptionLabel ") + label);
        // Lets a click on the text fall through to the row, whose tapped() then toggles the
        // option. Without it the label would be the widget under the mouse.
        text_->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text_, 1);
    }

    // Stores the state and hands the same callback to both the row and the inner box: a click on
    // the box is reported by the box itself, while clicks on the label and key presses go through
    // toggle(). The copy into onChanged_ has to come before the std::move into the props, which
    // leaves the parameter unspecified.
    void setValue(bool value, std::function<void(bool)> onChanged) {
        onChanged_ = onChanged;
        value_ = value;
        box_->setProps({.onChanged = std::move(onChanged), .value = value, .size = CheckboxSize::small});
        // The row takes the keys for it: one Tab stop per option.
        box_->setFocusPolicy(Qt::NoFocus);
    }

protected:
    void tapped(QMouseEvent*) override { toggle(); }
    bool activated() override {
        toggle();
        return true;
    }
    // Draws only the focus frame; the box and the label are child widgets and paint themselves.
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) return;
        QPainter painter(this);
        paintFocusFrame(painter, QRectF(rect()));
    }

private:
    // Reports the wanted value but leaves value_ alone. With value_ true the callback receives
    // false, setOption() stores it in the options, and the render that follows brings it back
    // through setValue(). The options therefore stay the single source of what is ticked.
    void toggle() {
        if (onChanged_) onChanged_(!value_);
    }

    CheckboxWidget* box_ = nullptr;
    QLabel* text_ = nullptr;
    bool value_ = false;
    std::function<void(bool)> onChanged_;
};

// loadVariables is left empty, so a caller that wants environment values must fill it in; without
// it the dialog generates with its default options and no variables. The clock and timers are
// passed on as plain pointers, and the dialog's constructor requires the timers.
CurlExportServices platformCurlExportServices(const Clock* clock, TimerFactory* timers) {
    return {.loadVariables = {},
            .chooseSavePath = [](QWidget* parent, const QString& title,
                                 const QString& suggested) -> std::optional<QString> {
                const QString path =
                    FileChoosers::saveFile(parent, QStringLiteral("curlExportSaveChooser"), title, suggested,
                                           QStringLiteral("Text (*.txt);;cURL (*.curl);;Shell script (*.sh)"));
                // An empty path means the chooser was dismissed. It becomes nullopt so that
                // saveToFile() can tell a cancel, which shows nothing, from a failure, which shows
                // an error.
                if (path.isEmpty()) return std::nullopt;
                return path;
            },
            .copyToClipboard =
                [](const std::string& text) {
                    auto* clipboard = QGuiApplication::clipboard();
                    // The callback returns nothing, so an exception is its way to say that the
                    // text was not copied.
                    if (!clipboard) throw std::runtime_error("No clipboard is available.");
                    clipboard->setText(QString::fromStdString(text));
                },
            .clock = clock,
            .timers = timers};
}

QString CurlExportDialog::defaultFileName(const RequestData& request) {
    QString name = QStringLiteral("request");
    if (!request.url.empty()) {
        const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
        if (url.isValid()) {
            const QString path = url.path();
            QString part;
            if (!path.isEmpty() && path != QStringLiteral("/")) {
                part = path.section(u'/', -1);
            } else {
                part = url.host();
            }
            // Only ASCII letters, digits, "_" and "-" survive; everything else becomes "_", one
            // for one, so the length is unchanged until the cut to 20. A segment "a b.json" turns
            // into "a_b_json".
            for (auto& c : part)
                if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_' && c != u'-') c = u'_';
            part = part.left(20);
            if (!part.isEmpty()) name = part;
        }
    }
    return QString::fromStdString(request.method).toLower() + u'_' + name + QStringLiteral(".txt");
}

// The comparison ignores case but the path is returned as typed: "Run.SH" stays as it is, while
// "run.json" becomes "run.json.txt" because only the three listed endings count.
QString CurlExportDialog::withTextExtension(const QString& path) {
    const QString lower = path.toLower();
    for (const char* ext : {".txt", ".curl", ".sh"})
        if (lower.endsWith(QLatin1String(ext))) return path;
    return path + QStringLiteral(".txt");
}

// The order of the steps matters. All widgets are built first, because render() dereferences them
// without checks; then the bloc is connected, so that no state change is missed; then comes the
// first render, and last the loading of variables and the first generation.
CurlExportDialog::CurlExportDialog(RequestData request, std::int64_t nodeId, QString title, CurlExportServices services,
                                   QWidget* parent)
    : ContentDialog(QString(), parent), request_(std::move(request)), nodeId_(nodeId), services_(std::move(services)) {
    // Both are used later without a check, the chooser in saveToFile() and the timers wherever a
    // notice is started, so their absence is caught here rather than on the first click.
    requireDependency(services_.chooseSavePath, "CurlExportDialog", "a save dialog");
    requireDependency(services_.timers, "CurlExportDialog", "a timer factory");
    setObjectName(QStringLiteral("curlExportDialog"));
    setAccessibleName(QStringLiteral("Export as cURL"));
    setBarrierDismissible(false);
    useOwnTitleBar();
    setPanelSize(QSize(800, 600));
    bloc_ = new CurlBloc({.copyToClipboard = services_.copyToClipboard, .clock = services_.clock});
    // Gives the dialog ownership: as a child object the bloc is deleted along with it.
    bloc_->setParent(this);
    const bool dark = isDarkTheme();

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("curlExportBody"));
    auto* column = columnOf(body, 0);
    // Closing from the title bar reports false; the only path here that reports true is a
    // completed "Copy & Close".
    auto* titleBar = new DialogTitleBar(
        title, [this] { closeWith(false); }, nullptr, body);
    titleBar->setObjectName(QStringLiteral("curlExportTitleBar"));
    column->addWidget(titleBar);

    auto* content = new QWidget(body);
    auto* contentColumn = columnOf(content, 8);
    contentColumn->setContentsMargins(20, 12, 20, 12);
    column->addWidget(content, 1);

    auto* header = new QWidget(content);
    auto* headerRow = rowOf(header, 8);
    auto* optionsTitle = styledLabel(QStringLiteral("Options"), AppTextStyles::fluentBodyStrong(theme()), header);
    // The same width as the options scroll area below, and both rows use a spacing of 8, so the
    // two headings line up with the columns they name.
    optionsTitle->setFixedWidth(200);
    headerRow->addWidget(optionsTitle);
    headerRow->addWidget(
        styledLabel(QStringLiteral("Generated cURL command"), AppTextStyles::fluentBodyStrong(theme()), header));
    headerRow->addStretch(1);
    saveFailed_ =
        styledLabel(QStringLiteral("Save failed"), AppTextStyles::fluentCaption(theme(), errorColor(dark)), header);
    saveFailed_->setObjectName(QStringLiteral("curlSaveFailed"));
    headerRow->addWidget(saveFailed_);
    save_ = iconButton(QStringLiteral("curlSave"), glyph::kSave, header);
    save_->setProps({.onPressed = [this] { saveToFile(); },
                     .variant = ButtonVariant::secondary,
                     .size = ButtonSize::small,
                     .icon = glyph::kSave});
    headerRow->addWidget(save_);
    copy_ = iconButton(QStringLiteral("curlCopy"), glyph::kCopy, header);
    headerRow->addWidget(copy_);
    contentColumn->addWidget(header);

    auto* main = new QWidget(content);
    auto* mainRow = rowOf(main, 8);
    auto* scroll = new QScrollArea(main);
    // Keeps the scroll area itself out of the Tab order; the option rows inside it take the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("curlOptions"));
    scroll->setFixedWidth(200);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the page follow the width of the viewport, which is what lets the long option labels
    // wrap instead of running out of the column.
    scroll->setWidgetResizable(true);
    auto* optionsPage = new QWidget(scroll);
    auto* optionsColumn = columnOf(optionsPage, 6);
    optionsColumn->setContentsMargins(0, 0, 8, 0);
    for (const auto& group : optionGroups()) {
        auto style = AppTextStyles::fluentBodyStrong(theme(), theme().accentColor().normal);
        auto* groupTitle = styledLabel(QString::fromUtf8(group.title), style, optionsPage);
        groupTitle->setObjectName(QStringLiteral("curlGroup ") + QString::fromUtf8(group.title));
        optionsColumn->addWidget(groupTitle);
        for (const auto& box : group.boxes) {
            const QString label = QString::fromUtf8(box.label);
            auto* widget = new WrappingCheckRow(label, optionsPage);
            optionsColumn->addWidget(widget);
            // render() walks this list to push the current options into the rows, so a row that is
            // not added here would get neither a value nor a callback.
            boxes_.emplace_back(widget, box.option);
            if (box.option == &CurlExportOptions::includeCookies) {
                // The cookies a shared command would carry, by name: the jar's are the app's own.
                cookiesIncluded_ =
                    styledLabel(QString(), AppTextStyles::fluentCaption(theme(), pick(dark, 0xFF9D9D9D, 0xFF5C5C5C)),
                                optionsPage, true);
                cookiesIncluded_->setObjectName(QStringLiteral("curlCookiesIncluded"));
                cookiesIncluded_->setContentsMargins(24, 0, 0, 0);
                // Cookie names are data. QLabel would otherwise detect markup on its own and
                // format a name that looks like a tag instead of showing it literally.
                cookiesIncluded_->setTextFormat(Qt::PlainText);
                optionsColumn->addWidget(cookiesIncluded_);
            }
            if (box.option == &CurlExportOptions::resolveVariables) {
                noEnvironment_ = styledLabel(QStringLiteral("No environment selected"),
                                             AppTextStyles::fluentCaption(theme(), warningColor(dark)), optionsPage);
                noEnvironment_->setObjectName(QStringLiteral("curlNoEnvironment"));
                noEnvironment_->setContentsMargins(24, 0, 0, 0);
                optionsColumn->addWidget(noEnvironment_);
            }
        }
        optionsColumn->addSpacing(6);
    }
    optionsColumn->addStretch(1);
    scroll->setWidget(optionsPage);
    mainRow->addWidget(scroll);

    auto* right = new QWidget(main);
    auto* rightColumn = columnOf(right, 6);
    auto* frame = new TintedBox(right, 4, 1, 0.04);
    frame->setObjectName(QStringLiteral("curlCommandPanel"));
    frame->setColor(pick(dark, 0xFF9D9D9D, 0xFF5C5C5C));
    auto* frameColumn = columnOf(frame, 0);
    frameColumn->setContentsMargins(10, 8, 10, 8);
    // render() selects the pages by number: 0 is the progress page, 1 the error page and 2 the
    // command text. They must be added in this order.
    panel_ = new QStackedWidget(frame);
    frameColumn->addWidget(panel_);
    {
        auto* page = new QWidget(panel_);
        page->setObjectName(QStringLiteral("curlGenerating"));
        auto* v = columnOf(page, 8);
        v->addStretch(1);
        v->addWidget(new ProgressRing(28, page), 0, Qt::AlignHCenter);
        progressText_ =
            styledLabel(QStringLiteral("Generating cURL command..."), AppTextStyles::fluentBody(theme()), page);
        v->addWidget(progressText_, 0, Qt::AlignHCenter);
        v->addStretch(1);
        panel_->addWidget(page);
    }
    {
        auto* page = new QWidget(panel_);
        page->setObjectName(QStringLiteral("curlError"));
        auto* v = columnOf(page, 8);
        v->addStretch(1);
        auto* icon = new GlyphView(glyph::kErrorBadge, 32, page);
        icon->setColor(errorColor(dark));
        v->addWidget(icon, 0, Qt::AlignHCenter);
        v->addWidget(styledLabel(QStringLiteral("Error generating cURL command"),
                                 AppTextStyles::fluentBodyStrong(theme()), page),
                     0, Qt::AlignHCenter);
        errorTitle_ = styledLabel(QString(), AppTextStyles::fluentCaption(theme(), errorColor(dark)), page, true);
        errorTitle_->setObjectName(QStringLiteral("curlErrorTitle"));
        errorTitle_->setAlignment(Qt::AlignHCenter);
        v->addWidget(errorTitle_);
        v->addStretch(1);
        panel_->addWidget(page);
    }
    text_ = new CurlSyntaxText(panel_);
    panel_->addWidget(text_);
    rightColumn->addWidget(frame, 1);

    statusRow_ = new QWidget(right);
    statusRow_->setObjectName(QStringLiteral("curlStatusRow"));
    auto* statusLayout = rowOf(statusRow_, 6);
    auto* info = new GlyphView(glyph::kInfo, 12, statusRow_);
    info->setColor(pick(dark, 0xFF9D9D9D, 0xFF5C5C5C));
    statusLayout->addWidget(info);
    size_ =
        styledLabel(QString(), AppTextStyles::fluentCaption(theme(), pick(dark, 0xFF9D9D9D, 0xFF5C5C5C)), statusRow_);
    size_->setObjectName(QStringLiteral("curlSize"));
    statusLayout->addWidget(size_);
    statusLayout->addSpacing(8);
    auto* warn = new GlyphView(glyph::kWarning, 12, statusRow_);
    warn->setColor(warningColor(dark));
    // Kept as a member so that render() can hide the icon together with the text; otherwise a lone
    // warning sign would remain when nothing is unresolved.
    unresolvedIcon_ = warn;
    statusLayout->addWidget(warn);
    unresolved_ = styledLabel(QString(), AppTextStyles::fluentCaption(theme(), warningColor(dark)), statusRow_);
    unresolved_->setObjectName(QStringLiteral("curlUnresolved"));
    statusLayout->addWidget(unresolved_);
    statusLayout->addStretch(1);
    rightColumn->addWidget(statusRow_);
    mainRow->addWidget(right, 1);
    contentColumn->addWidget(main, 1);

    auto* footer = new QWidget(body);
    auto* footerRow = rowOf(footer, 8);
    footerRow->setContentsMargins(20, 0, 20, 16);
    footerRow->addStretch(1);
    // Created with empty props; the text, icon and handler come from the first render().
    copyAndClose_ = new ButtonWidget({}, footer);
    copyAndClose_->setObjectName(QStringLiteral("curlCopyAndClose"));
    copyAndClose_->setAccessibleName(QStringLiteral("Copy & Close"));
    footerRow->addWidget(copyAndClose_);
    column->addWidget(footer);
    setContent(body);

    // The one place where bloc results reach the dialog. Closing is decided before rendering: when
    // a copy was meant to close the dialog, the handler returns early and skips both the "Copied!"
    // notice and the render.
    connect(bloc_, &BlocBase::changed, this, [this] {
        if (std::holds_alternative<CurlError>(bloc_->state()))
            closeAfterCopy_ = false;  // a failed copy keeps the dialog open with its error
        if (std::holds_alternative<CurlCopied>(bloc_->state())) {
            if (closeAfterCopy_) {
                // Closed only once the command is on the clipboard.
                closeAfterCopy_ = false;
                closeWith(true);
                return;
            }
            copied_ = true;
            copiedReset_ = services_.timers->startSingleShot(kCopiedFor, [this] {
                copied_ = false;
                render();
            });
        }
        render();
    });
    render();
    loadVariables();
    // The first request carries no variables. When loadVariables() delivers some, its continuation
    // calls regenerate(), which asks again with the values and with the options adjusted.
    bloc_->add(GenerateCurlFromRequest{.request = request_, .options = options_, .variables = std::nullopt});
}

CurlExportDialog::~CurlExportDialog() {
    *alive_ = false;
}

// Only the generated state carries a command. In every other state the result is nullopt, which
// shownCommand() turns into empty text and saveToFile() takes as nothing to save.
std::optional<std::string> CurlExportDialog::command() const {
    if (const auto* generated = std::get_if<CurlGenerated>(&bloc_->state())) return generated->command;
    return std::nullopt;
}

QString CurlExportDialog::shownCommand() const {
    return QString::fromStdString(command().value_or(std::string()));
}

// Lines are counted as newlines plus one, so "a\nb" reads as 2 lines and 3 characters, the newline
// included.
QString CurlExportDialog::sizeText() const {
    const QString text = shownCommand();
    return QStringLiteral("%1 lines, %2 characters").arg(text.count(u'\n') + 1).arg(text.size());
}

// Counts the references still present in the generated command, and only while resolving is
// switched on: with it off, leaving them in place is what was asked for, so no warning is due. One
// reference gives "1 unresolved variable", three give "3 unresolved variables".
QString CurlExportDialog::unresolvedText() const {
    if (!options_.resolveVariables) return {};
    const int count = CurlGenerator::countVariableReferences(command().value_or(std::string()));
    if (count == 0) return {};
    return QStringLiteral("%1 unresolved variable%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

void CurlExportDialog::loadVariables() {
    if (!services_.loadVariables) return;
    auto future = services_.loadVariables(nodeId_, request_);
    // A default-constructed future has no result to wait for and must not be given a continuation.
    if (!future.isValid()) return;
    // Passing the dialog as the context runs the continuation in the dialog's thread and ties it
    // to the dialog's lifetime. An empty result leaves options and variables as they were.
    future.then(this, [this](const std::optional<CurlHierarchyVariables>& loaded) {
        if (!loaded) return;
        environmentActive_ = loaded->environmentActive;
        variables_ = loaded->values;
        context_ = loaded->context;
        // Each setting replaces the matching option only when the loaded data has a value for it.
        // The SSL one is inverted, since the option says "ignore" where the setting says "verify":
        // verifySsl false ticks "Ignore SSL errors".
        if (loaded->followRedirects) options_.followRedirects = *loaded->followRedirects;
        if (loaded->verifySsl) options_.ignoreSSLErrors = !*loaded->verifySsl;
        if (loaded->compression) options_.compressRequest = *loaded->compression;
        regenerate();
    });
}

// Sends the whole input again after a change. The loaded values go along only while resolving is
// on, but they stay in variables_, so switching the option off and on again needs no second load.
// The render at the end makes the check boxes follow options_ even if the bloc's state has not
// changed yet.
void CurlExportDialog::regenerate() {
    bloc_->add(GenerateCurlFromRequest{.request = request_,
                                       .options = options_,
                                       .variables = options_.resolveVariables ? variables_ : std::nullopt,
                                       .context = context_});
    render();
}

void CurlExportDialog::setOption(bool CurlExportOptions::*option, bool value) {
    options_.*option = value;
    regenerate();
}

// Only asks for the copy. Success or failure arrives as a state change in the handler set up by
// the constructor, which also starts the "Copied!" notice.
void CurlExportDialog::copy() {
    bloc_->add(CopyCurlToClipboard{});
}

// Takes its own copy of the command before the chooser opens, so the file receives the text that
// was on screen when the button was pressed, even if another one is generated in the meantime.
void CurlExportDialog::saveToFile() {
    const auto text = command();
    if (!text || text->empty()) return;
    // Set and rendered before the chooser opens: while saving_ holds, render() gives the save
    // button no handler, so a second save cannot be started from it. Clearing the earlier outcome
    // here keeps an old error from standing beside a new attempt.
    saving_ = true;
    saved_ = false;
    saveError_.reset();
    render();
    try {
        const auto chosen =
            services_.chooseSavePath(this, QStringLiteral("Save cURL command"), defaultFileName(request_));
        // A cancelled chooser is neither a success nor an error. It returns before the common
        // render at the end, so it renders for itself.
        if (!chosen) {
            saving_ = false;
            render();
            return;
        }
        const QString path = withTextExtension(*chosen);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("Could not write " + path.toStdString() + ": " + file.errorString().toStdString());
        const QByteArray bytes = QByteArray::fromStdString(*text);
        // QFile buffers its writes, so a full disk may only show when the buffer is flushed. Both
        // the byte count and the flush have to succeed before "Saved!" is shown.
        if (file.write(bytes) != bytes.size() || !file.flush())
            throw std::runtime_error("Could not write " + path.toStdString() + ": " + file.errorString().toStdString());
        saving_ = false;
        saved_ = true;
        savedReset_ = services_.timers->startSingleShot(kSavedFor, [this] {
            saved_ = false;
            render();
        });
    } catch (...) {
        // Reached by a failing chooser as well as by a failing write. saving_ must be cleared here
        // too, or the button would stay in its loading state without a handler.
        saving_ = false;
        saveError_ = failureText(std::current_exception());
        errorReset_ = services_.timers->startSingleShot(kSaveErrorFor, [this] {
            saveError_.reset();
            render();
        });
    }
    render();
}

// Brings every changing widget in line with the current state and can be called at any time once
// the constructor has built them. It sets both the on and the off case of each widget, so it does
// not depend on what was shown before.
void CurlExportDialog::render() {
    const auto& state = bloc_->state();
    for (auto& [box, option] : boxes_) {
        // A plain local copy of the member pointer for the callback to capture by value, so each
        // row keeps its own option after the loop has moved on.
        const auto member = option;
        box->setValue(options_.*member, [this, member](bool value) { setOption(member, value); });
    }
    noEnvironment_->setVisible(options_.resolveVariables && !environmentActive_);
    saveFailed_->setVisible(saveError_.has_value());
    saveFailed_->setToolTip(saveError_.value_or(QString()));

    // True only while a finished command is on display. It decides whether the status row is
    // visible and whether the save and copy buttons have a handler.
    const bool shown = std::holds_alternative<CurlGenerated>(state);
    if (std::holds_alternative<CurlGenerating>(state)) {
        panel_->setCurrentIndex(0);
    } else if (const auto* error = std::get_if<CurlError>(&state)) {
        errorTitle_->setText(QString::fromStdString(error->title));
        // The page shows just the short title; the detail is available as its tooltip.
        errorTitle_->setToolTip(QString::fromStdString(error->detail));
        panel_->setCurrentIndex(1);
    } else {
        text_->setCommand(shownCommand());
        panel_->setCurrentIndex(2);
    }
    statusRow_->setVisible(shown);
    const auto* generated = std::get_if<CurlGenerated>(&state);
    QString cookies;
    // Reads the options stored with the generated command, so the line describes the text on
    // screen. With cookies sid and theme it says "Includes: sid, theme"; with the option on but no
    // names, "No cookies to include"; with the option off or no finished command, the line is
    // hidden.
    if (generated && generated->options.includeCookies) {
        QStringList names;
        for (const auto& name : generated->cookieNames) names << QString::fromStdString(name);
        cookies = names.isEmpty() ? QStringLiteral("No cookies to include")
                                  : QStringLiteral("Includes: ") + names.join(QStringLiteral(", "));
    }
    cookiesIncluded_->setText(cookies);
    cookiesIncluded_->setAccessibleName(cookies.isEmpty() ? cookiesIncluded_->objectName() : cookies);
    cookiesIncluded_->setVisible(!cookies.isEmpty());
    // Outside this state the whole status row is hidden, so its labels can keep their previous
    // text.
    if (shown) {
        size_->setText(sizeText());
        const QString unresolved = unresolvedText();
        unresolved_->setText(unresolved);
        unresolved_->setVisible(!unresolved.isEmpty());
        unresolvedIcon_->setVisible(!unresolved.isEmpty());
    }

    // Saving takes precedence over saved.
    const QString saveLabel = saving_  ? QStringLiteral("Saving...")
                              : saved_ ? QStringLiteral("Saved!")
                                       : QStringLiteral("Save to file");
    save_->setProps({.onPressed = shown && !saving_ ? std::function<void()>([this] { saveToFile(); }) : nullptr,
                     .variant = ButtonVariant::secondary,
                     .size = ButtonSize::small,
                     .icon = saved_ ? glyph::kCheckMark : glyph::kSave,
                     .isLoading = saving_});
    save_->setToolTip(saveLabel);
    save_->setAccessibleName(saveLabel);
    const QString copyLabel = copied_ ? QStringLiteral("Copied!") : QStringLiteral("Copy to clipboard");
    copy_->setProps({.onPressed = shown ? std::function<void()>([this] { copy(); }) : nullptr,
                     .variant = ButtonVariant::secondary,
                     .size = ButtonSize::small,
                     .icon = copied_ ? glyph::kCheckMark : glyph::kCopy});
    copy_->setToolTip(copyLabel);
    copy_->setAccessibleName(copyLabel);
    copyAndClose_->setProps({.text = copied_ ? QStringLiteral("Copied!") : QStringLiteral("Copy & Close"),
                             .onPressed = shown ? std::function<void()>([this] {
                                 // Has to be set before copy(): the handler reads the flag when
                                 // the copied state arrives, which may be while the event is still
                                 // being added. The plain copy button leaves it alone and so keeps
                                 // the dialog open.
                                 closeAfterCopy_ = true;
                                 copy();
                             })
                                                : nullptr,
                             .variant = copied_ ? ButtonVariant::secondary : ButtonVariant::primary,
                             .icon = copied_ ? glyph::kCheckMark : glyph::kCopy});
}

// Blocks until the dialog is closed. The result, true after "Copy & Close", is not passed on to
// the caller.
void showCurlExportDialog(QWidget* context, const RequestData& request, std::int64_t nodeId, const QString& title,
                          CurlExportServices services) {
    ModalDialog<CurlExportDialog> dialog(request, nodeId, title, std::move(services), context);
    dialog.exec();
}

}  // namespace tolvo
