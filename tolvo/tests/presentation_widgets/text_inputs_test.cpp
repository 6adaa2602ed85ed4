/*
 * These tests drive a six-digit code field, an inline title editor, a form text field, a copyable
 * field and the password strength parts as real Qt widgets inside the fixture's window. Input
 * arrives as setText calls, key events, clicks or focus changes, and results are read back from
 * accessors or from lists that the callbacks append to. Tests that depend on focus activate the
 * host window and drain the event loop before their first expectation, because focus travels
 * through queued events. Timed behaviour runs on a fake clock, so no test waits for real seconds.
 */
#include "presentation/widgets/text_inputs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTimer>

#include "presentation/theme/glyph.h"
#include "presentation/widgets/layout_controls.h"
#include "testing/fake_clock.h"
#include "widget_fixture.h"

namespace tolvo {
namespace {

// Records what the field reports through its two callbacks, so a test can check the order of the
// reports and also that none came.
class OtpTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        host->activateWindow();
        // The callbacks capture this and write to the lists below. That holds because host owns
        // the field and TearDown destroys host while the lists still exist.
        otp = place(new OtpInputField([this](const QString& c) { changes.push_back(c); },
                                      [this](const QString& c) { completed.push_back(c); }));
        drainEvents();
    }
    // What a paste or a keystroke leaves in the box before the field reacts.
    void enter(int box, const QString& text) { otp->box(box)->setText(otp->box(box)->text() + text); }
    // An empty box gives an empty string, so joining with commas shows position as well as
    // content: ",,,7,8,9" means that boxes 0 to 2 are empty.
    QStringList boxes() const {
        QStringList out;
        for (int i = 0; i < OtpInputField::kLength; ++i) out << otp->box(i)->text();
        return out;
    }

    // Owned by host through Qt's parent relation, so it must not be deleted here.
    OtpInputField* otp = nullptr;
    QStringList changes, completed;
};

TEST_F(OtpTest, PastingSixDigitsWithSeparatorsFillsEveryBox) {
    EXPECT_EQ(otp->focusedBox(), 0);
    // The whole text lands in box 0 at once. The field has to drop the dash and the space and
    // spread the digits 1 to 6 over boxes 0 to 5.
    enter(0, QStringLiteral("12-3 456"));
    EXPECT_EQ(boxes().join(u','), QStringLiteral("1,2,3,4,5,6"));
    EXPECT_EQ(otp->focusedBox(), 5);
    // Comparing the whole list also catches a code that is reported as complete twice.
    EXPECT_EQ(completed, QStringList{QStringLiteral("123456")});
    // Only the last report is compared, which leaves open whether the field reports partial codes
    // while it fills.
    EXPECT_EQ(changes.back(), QStringLiteral("123456"));
}

TEST_F(OtpTest, PastingIntoALaterBoxDropsTheOverflowAndFocusesTheFirstEmptyBox) {
    // Four digits meet three boxes: 7, 8 and 9 take boxes 3 to 5, and the 0 is dropped instead of
    // wrapping round to box 0. A code with gaps is not complete, however full its end is.
    enter(3, QStringLiteral("7890"));
    EXPECT_EQ(boxes().join(u','), QStringLiteral(",,,7,8,9"));
    EXPECT_EQ(otp->focusedBox(), 0);
    EXPECT_TRUE(completed.isEmpty());
}

TEST_F(OtpTest, TypingDigitsLettersAndBackspace) {
    // The letter is erased without a change report, so the next enter() starts from an empty box
    // again.
    enter(0, QStringLiteral("a"));
    EXPECT_EQ(boxes().join(QString()), QString());
    EXPECT_TRUE(changes.isEmpty());
    enter(0, QStringLiteral("4"));
    EXPECT_EQ(otp->focusedBox(), 1);
    // Skipping boxes 1 to 4 leaves gaps, and the reported value closes them: 4 in box 0 and 9 in
    // box 5 are reported as "49". No box follows the last one, so the focus stays there.
    otp->box(5)->setFocus();
    enter(5, QStringLiteral("9"));
    EXPECT_EQ(otp->focusedBox(), 5);
    EXPECT_EQ(changes.join(u','), QStringLiteral("4,49"));

    otp->box(3)->setFocus();
    otp->box(2)->setText(QStringLiteral("1"));
    // Box 3 is empty, so Backspace acts on its left neighbour: the focus moves to box 2 and the
    // digit there is erased by the same key press.
    key(otp->box(3), Qt::Key_Backspace);
    EXPECT_EQ(otp->focusedBox(), 2);
    EXPECT_TRUE(otp->box(2)->text().isEmpty());
    otp->box(0)->clear();
    otp->box(0)->setFocus();
    // Nothing lies to the left of box 0, so the focus has to stay instead of stepping to index -1.
    key(otp->box(0), Qt::Key_Backspace);
    EXPECT_EQ(otp->focusedBox(), 0);
}

using EditableTest = WidgetFixture;

// Covers the two ways an edit ends. After Escape the editor still loses the focus, and that later
// loss must not commit the text it has just given up.
TEST_F(EditableTest, LeavingForAnotherControlCommitsAndEscapeCancels) {
    host->activateWindow();
    QStringList submitted;
    int cancelled = 0;
    auto* other = place(new QLineEdit, QRect(0, 100, 100, 30));
    auto* editor = place(new EditableTextView({QStringLiteral("Users"),
                                               {},
                                               [&](const QString& t) { submitted << t; },
                                               [&] { ++cancelled; },
                                               other,
                                               std::nullopt}),
                         QRect(0, 0, 200, 30));
    drainEvents();
    // The test never focuses the editor itself, so this shows that the editor takes the focus on
    // its own and selects the whole text, ready to be typed over.
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->selectedText(), QStringLiteral("Users"));
    editor->setText(QStringLiteral("Users v2"));
    // The reason stands for a click on another control. The background test below uses
    // ActiveWindowFocusReason for the other kind of focus loss.
    other->setFocus(Qt::MouseFocusReason);
    drainEvents();
    EXPECT_EQ(submitted, QStringList{QStringLiteral("Users v2")});
    EXPECT_TRUE(editor->isFinished());

    auto* second = place(new EditableTextView({QStringLiteral("Orders"),
                                               {},
                                               [&](const QString& t) { submitted << t; },
                                               [&] { ++cancelled; },
                                               other,
                                               std::nullopt}),
                         QRect(0, 40, 200, 30));
    drainEvents();
    key(second, Qt::Key_Escape);
    other->setFocus(Qt::MouseFocusReason);
    drainEvents();
    // One cancel and still one submission: the commit of the first editor did not count as a
    // cancel, and the second editor added nothing to submitted.
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(submitted.size(), 1);
    EXPECT_TRUE(other->hasFocus());
}

TEST_F(EditableTest, GoingToTheBackgroundCommitsNothingAndTheEditResumes) {
    host->activateWindow();
    QStringList submitted;
    // The reader lambda captures this by reference, so an assignment changes what the editor sees
    // without the real application losing its active state.
    Qt::ApplicationState state = Qt::ApplicationActive;
    auto* other = place(new QLineEdit, QRect(0, 100, 100, 30));
    auto* editor = place(
        new EditableTextView(
            {QStringLiteral("Users"), {}, [&](const QString& t) { submitted << t; }, [] {}, nullptr, std::nullopt}),
        QRect(0, 0, 200, 30));
    // Installed before the queue is drained, so work the editor has posted already finds this
    // reader in place.
    editor->setLifecycleReader([&] { return state; });
    drainEvents();
    // The state must change before the focus moves, since the editor has to see an inactive
    // application when it handles the loss. In the other order the loss would look like a move to
    // another control and commit.
    state = Qt::ApplicationInactive;
    other->setFocus(Qt::ActiveWindowFocusReason);
    drainEvents();
    EXPECT_TRUE(submitted.isEmpty());
    EXPECT_FALSE(editor->isFinished());
    state = Qt::ApplicationActive;
    // Assigning to state notifies nobody, so the change is delivered by hand. The editor then
    // takes the focus back from other.
    editor->didChangeAppLifecycleState(Qt::ApplicationActive);
    drainEvents();
    EXPECT_TRUE(editor->hasFocus());
    key(editor, Qt::Key_Return);
    // Return commits even an unchanged title, and the single entry shows that no commit was left
    // over from the time in the background.
    EXPECT_EQ(submitted, QStringList{QStringLiteral("Users")});
}

using FieldTest = WidgetFixture;

TEST_F(FieldTest, VisibilityToggleAndValidation) {
    QStringList submitted;
    // Designated initializers must follow the order in which the struct declares its members, and
    // members left out keep their defaults.
    auto* field = place(new TextFieldWidget({.obscureText = true,
                                             .showVisibilityToggle = true,
                                             .validator =
                                                 [](const QString& t) {
                                                     return t.isEmpty()
                                                                ? std::optional<QString>(QStringLiteral("Required"))
                                                                : std::nullopt;
                                                 },
                                             .onSubmitted = [&](const QString& t) { submitted << t; }}));
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    // The glyph tells the present state and not what a click would do: kHide while the text is
    // hidden, kView once it is readable.
    EXPECT_EQ(field->visibilityToggle()->glyph(), glyph::kHide);
    field->visibilityToggle()->click();
    EXPECT_FALSE(field->obscureText());
    EXPECT_EQ(field->visibilityToggle()->glyph(), glyph::kView);
    field->setObscureTextProp(true);  // the same property again keeps the user's choice
    EXPECT_FALSE(field->obscureText());
    // A real change of the property, here to false and back to true, does override the user's
    // choice.
    field->setObscureTextProp(false);
    field->setObscureTextProp(true);
    EXPECT_TRUE(field->obscureText());

    // The field is still empty, so the validator returns a message; validate() gives false and
    // keeps that message in errorText().
    EXPECT_FALSE(field->validate());
    EXPECT_EQ(field->errorText(), QStringLiteral("Required"));
    field->setText(QStringLiteral("hunter2"));
    EXPECT_TRUE(field->validate());
    key(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{QStringLiteral("hunter2")});
}

// A box of several lines given more height than its lines (a form that lets it grow) keeps its
// text at the top of the box, where the first line is looked for, at its own height and taller.
TEST_F(FieldTest, ABoxOfSeveralLinesStartsItsTextAtItsTop) {
    // With 0 the box has its natural height; the 120 px of the second round must all end up below
    // the text.
    for (const int extra : {0, 120}) {
        auto* field = place(new TextFieldWidget({.placeholder = QStringLiteral("curl ..."), .maxLines = 4}));
        field->setGeometry(10, 10, 360, field->sizeHint().height() + extra);
        // Layout requests are posted events. Delivering them here makes the position read next the
        // settled one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int top = field->textEdit()->mapTo(field, QPoint(0, 0)).y();
        EXPECT_LE(top, 6) << "the editor starts " << top << " px below the box's top, " << extra << " px to spare";
        // Deleting the child also takes it out of host, so TearDown does not delete it again.
        delete field;
    }
}

// One-line boxes of one form are one height, with or without the eye that shows a hidden text
// (the password box stood taller than the address box above it).
TEST_F(FieldTest, OneLineBoxesAreOneHeightWithOrWithoutTheEye) {
    // The reference height for the loop and for the row further down.
    auto* plain = place(new TextFieldWidget({.placeholder = QStringLiteral("Email address")}));
    for (const auto& props :
         {TextFieldProps{.obscureText = true, .showVisibilityToggle = true},
          TextFieldProps{.obscureText = false, .showVisibilityToggle = true}, TextFieldProps{.obscureText = true}}) {
        auto* other = place(new TextFieldWidget(props));
        EXPECT_EQ(other->sizeHint().height(), plain->sizeHint().height())
            << "eye " << props.showVisibilityToggle << ", hidden " << props.obscureText;
        delete other;
    }

    // In a row beside a box that shows its error (and so stands taller), the box with the eye
    // keeps its height at the row's top: it stood as tall as the box and its error together.
    auto* row = place(new QWidget, QRect(0, 0, 700, 100));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* secret = new TextFieldWidget({.obscureText = true, .showVisibilityToggle = true}, row);
    auto* named = new TextFieldWidget(
        {.validator = [](const QString&) { return std::optional<QString>(QStringLiteral("Name is required")); }}, row);
    line->addWidget(secret, 1);
    line->addWidget(named, 1);
    // The error has to be showing before the layout runs, because the test compares a box with an
    // error line to one without.
    named->validate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    line->activate();
    // Guards the next check: without spare height in the row, equal geometries would prove
    // nothing.
    ASSERT_GT(secret->height(), plain->sizeHint().height()) << "the row gave the box no more than it needs";
    // Each geometry is relative to its own field, so this compares offset and size inside the two
    // boxes, not their places in the row.
    EXPECT_EQ(secret->lineEdit()->geometry(), named->lineEdit()->geometry());
    // The box is drawn no lower than its line: below it the row shows through.
    const QImage look = secret->grab().toImage();
    // Samples 12 px under the line edit and compares with the last row of the image; equal colours
    // mean that the box is not painted down there. Widget coordinates serve as image pixels, which
    // needs a device pixel ratio of 1.
    const int below = secret->lineEdit()->geometry().bottom() + 12;
    ASSERT_LT(below, look.height());
    EXPECT_EQ(look.pixelColor(secret->width() / 2, below), look.pixelColor(secret->width() / 2, look.height() - 1));
    // Without this check, a box that paints nothing at all would also pass the one above.
    EXPECT_NE(look.pixelColor(0, secret->lineEdit()->geometry().center().y()), look.pixelColor(0, look.height() - 1))
        << "no border at the box's side";
}

TEST_F(FieldTest, CopyableFieldCopiesAndShowsCopiedForTwoSeconds) {
    FakeClock clock;
    // An empty value shows the fallback text in its own colour and switches the copy button off,
    // with a tooltip that says why.
    auto* empty =
        place(new CopyableField({QStringLiteral("Token"), QString(), {}, QStringLiteral("Not set"), 1}, clock));
    EXPECT_EQ(empty->shownText(), QStringLiteral("Not set"));
    EXPECT_EQ(empty->shownColor(), argb(0xFF5C5C5C));
    EXPECT_FALSE(empty->copyButton()->isEnabled());
    EXPECT_EQ(empty->copyButton()->toolTip(), QStringLiteral("Nothing to copy"));
    EXPECT_EQ(empty->copyButton()->color(), argb(0xFFA19F9D));

    auto* field =
        place(new CopyableField({QStringLiteral("Token"), QStringLiteral("abc123"), {}, QString(), 1}, clock));
    EXPECT_EQ(field->copyButton()->toolTip(), QStringLiteral("Copy Token"));
    field->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abc123"));
    EXPECT_TRUE(field->isCopied());
    EXPECT_EQ(field->copyButton()->glyph(), glyph::kCompleted);
    EXPECT_EQ(field->copyButton()->toolTip(), QStringLiteral("Copied"));
    // The second copy comes at 1500 ms. At 3000 ms the first copy is 3 s old but the second only
    // 1.5 s, so the mark stays; at 3500 ms exactly two seconds have passed and it goes.
    clock.advance(std::chrono::milliseconds(1500));
    field->copyButton()->click();  // each copy restarts the two seconds
    clock.advance(std::chrono::milliseconds(1500));
    EXPECT_TRUE(field->isCopied());
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(field->isCopied());
    EXPECT_EQ(field->copyButton()->glyph(), glyph::kCopy);
}

TEST(PasswordStrengthTest, RulesAndStrength) {
    struct Case {
        const char* password;
        int rules;
        PasswordStrength strength;
    };
    // Neighbouring cases pin the bounds: "Abcdefgh1" has nine characters and meets 3 rules, and
    // one more digit makes ten characters and 4 rules. One rule gives weak, two and three both
    // give medium, and four are needed for strong.
    const Case cases[] = {{"", 0, PasswordStrength::empty},
                          {"abcdefghij", 2, PasswordStrength::medium},
                          {"Ab1", 3, PasswordStrength::medium},
                          {"A", 1, PasswordStrength::weak},
                          {"Abcdefgh12", 4, PasswordStrength::strong},
                          {"Abcdefgh1", 3, PasswordStrength::medium},
                          {"ÄÖÜäöüßé12", 2, PasswordStrength::medium}};
    for (const Case& c : cases) {
        // Decoding as UTF-8 makes the umlaut case ten characters long, although it has more bytes.
        // It meets only two rules, so letters such as Ä and ä do not count as upper and lower
        // case.
        const QString password = QString::fromUtf8(c.password);
        EXPECT_EQ(PasswordValidation::of(password).rulesMet(), c.rules) << c.password;
        EXPECT_EQ(passwordStrength(password), c.strength) << c.password;
    }
}

TEST_F(FieldTest, StrengthIndicatorLabelsAndFillsItsBar) {
    auto* indicator = place(new PasswordStrengthIndicator(QStringLiteral("A")), QRect(0, 0, 300, 120));
    EXPECT_EQ(indicator->label(), QStringLiteral("Weak password"));
    EXPECT_EQ(indicator->strengthColor(), argb(0xFFD32F2F));
    // The bar uses the rounded literal; 1.0 / 3 would fail this comparison.
    EXPECT_DOUBLE_EQ(indicator->bar()->widthFactor(), 0.33);
    // One call has to refresh both the label and the bar; an empty password shows neither.
    indicator->setPassword(QString());
    EXPECT_TRUE(indicator->label().isEmpty());
    EXPECT_DOUBLE_EQ(indicator->bar()->widthFactor(), 0.0);
}

}  // namespace
}  // namespace tolvo
