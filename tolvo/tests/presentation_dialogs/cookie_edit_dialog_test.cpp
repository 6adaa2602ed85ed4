#include "presentation/dialogs/cookie_edit_dialog.h"

#include <QDateEdit>

#include "cookie_dialog_fixture.h"
#include "presentation/dialogs/cookie_time_text.h"
#include "presentation/dialogs/date_time_picker_dialog.h"
#include "presentation/theme/colors.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

class CookieEditDialogTest : public CookieDialogFixture {
protected:
    std::vector<HttpCookieModel> saved;

    HttpCookieModel blank() {
        HttpCookieModel c;
        c.sessionCookie = true;
        c.workspaceId = 1;
        return c;
    }
    CookieEditDialog* open(HttpCookieModel cookie, QString title = QStringLiteral("Add Cookie")) {
        auto* dialog = new CookieEditDialog(
            {title, std::move(cookie), false, [this](const HttpCookieModel& c) { saved.push_back(c); }}, clock,
            host.get());
        dialog->show();
        return dialog;
    }
    static void tick(CheckboxWidget* box) { box->props().onChanged(!box->props().value); }
    CookieTime now() const { return cookieTimeAt(clock.now()); }
};

TEST_F(CookieEditDialogTest, SaveFollowsTheNameAndHandsOutTheTidiedCookie) {
    auto* dialog = open(blank());
    EXPECT_EQ(dialog->validationMessage(), QStringLiteral("Cookie name cannot be empty"));
    EXPECT_EQ(dialog->statusColor(), argb(0xFFD13438));
    EXPECT_TRUE(dialog->saveButton()->isInactive());
    type(dialog->nameField(), QStringLiteral("   "));
    EXPECT_TRUE(dialog->saveButton()->isInactive());
    type(dialog->nameField(), QStringLiteral(" sid "));
    EXPECT_EQ(dialog->validationMessage(), QStringLiteral("Cookie is valid and ready to use"));
    EXPECT_EQ(dialog->statusColor(), argb(0xFF0F7B0F));
    type(dialog->domainField(), QStringLiteral("  api.example.com "));
    type(dialog->pathField(), QString());
    dialog->valueField()->setText(QStringLiteral("line one\nline two"));
    dialog->saveButton()->click();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, "sid");
    EXPECT_EQ(saved[0].domain, "api.example.com");
    EXPECT_EQ(saved[0].path, "/");
    EXPECT_EQ(saved[0].value, "line one\nline two");
    EXPECT_EQ(saved[0].workspaceId, 1);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(CookieEditDialogTest, SessionFlagClearsAndRefillsTheExpiry) {
    auto* dialog = open(blank());
    type(dialog->nameField(), QStringLiteral("sid"));
    EXPECT_FALSE(dialog->calendarButton()->isEnabled());
    EXPECT_EQ(dialog->expiresField()->lineEdit()->placeholderText(), QStringLiteral("Session cookie"));
    tick(dialog->sessionBox());
    ASSERT_EQ(dialog->selectedExpiry(), now() + 2592000s);
    EXPECT_EQ(dialog->expiresField()->text(), expiryText(now() + 2592000s));
    EXPECT_TRUE(dialog->calendarButton()->isEnabled());
    EXPECT_EQ(dialog->formCookie().expires, now() + 2592000s);
    tick(dialog->sessionBox());
    EXPECT_EQ(dialog->expiresField()->text(), QString());
    EXPECT_FALSE(dialog->calendarButton()->isEnabled());
    dialog->saveButton()->click();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].sessionCookie);
    EXPECT_EQ(saved[0].expires, std::nullopt);
}

TEST_F(CookieEditDialogTest, SameSiteChoicesAndHints) {
    HttpCookieModel lax = blank();
    lax.name = "sid";
    lax.sameSite = "lax";  // as captured from a response: matches no entry
    auto* dialog = open(lax, QStringLiteral("Edit Cookie"));
    EXPECT_EQ(dialog->sameSiteBox()->currentIndex(), -1);
    EXPECT_EQ(dialog->sameSiteHint(), QStringLiteral("Helps prevent CSRF attacks"));
    emit dialog->sameSiteBox()->activated(3);
    EXPECT_EQ(dialog->sameSiteHint(), QStringLiteral("Warning: SameSite=None requires Secure flag"));
    EXPECT_EQ(dialog->sameSiteHintColor(), argb(0xFFF7630C));
    EXPECT_FALSE(dialog->saveButton()->isInactive());
    EXPECT_FALSE(dialog->formCookie().secure);
    emit dialog->sameSiteBox()->activated(0);
    EXPECT_EQ(dialog->sameSiteHint(), QStringLiteral("Browser will default to Lax for security"));
    EXPECT_EQ(dialog->formCookie().sameSite, std::nullopt);
    emit dialog->sameSiteBox()->activated(2);
    tick(dialog->secureBox());
    tick(dialog->httpOnlyBox());
    dialog->saveButton()->click();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].sameSite, std::optional<std::string>("Lax"));
    EXPECT_TRUE(saved[0].secure);
    EXPECT_TRUE(saved[0].httpOnly);
}

TEST_F(CookieEditDialogTest, CalendarPresetsSetAWholeMinuteAndCancelKeepsTheExpiry) {
    HttpCookieModel c = blank();
    c.name = "sid";
    c.sessionCookie = false;
    c.expires = now() + 3600s;
    auto* dialog = open(c, QStringLiteral("Edit Cookie"));
    answerWith([](QDialog& d) { press(d, QStringLiteral("Cancel")); });
    dialog->calendarButton()->click();
    EXPECT_EQ(shownTitles, QStringList{QStringLiteral("Set Expiry Date")});
    EXPECT_EQ(dialog->selectedExpiry(), now() + 3600s);

    answerWith([](QDialog& d) {
        press(d, QStringLiteral("1 Week"));
        press(d, QStringLiteral("Set"));
    });
    dialog->calendarButton()->click();
    const QDateTime week = toLocalDateTime(now() + 604800s);
    const QDateTime expected(week.date(), QTime(week.time().hour(), week.time().minute()), Qt::LocalTime);
    EXPECT_EQ(dialog->selectedExpiry(), fromDateTime(expected));
    EXPECT_EQ(dialog->expiresField()->text(), expected.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
}

TEST(CookieTimeTextTest, ExpiryTextIsLocalWithLeadingZeros) {
    const QDateTime local(QDate(2030, 3, 5), QTime(14, 7, 31), Qt::LocalTime);
    EXPECT_EQ(expiryText(fromDateTime(local)), QStringLiteral("05/03/2030 14:07"));
}

}  // namespace
}  // namespace tolvo
