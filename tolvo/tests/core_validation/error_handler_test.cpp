#include "core/validation/error_handler.h"

#include "core/validation/auth_error_types.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

using Message = std::optional<std::string>;

TEST(ErrorHandlerTest, Names) {
    EXPECT_EQ(ErrorHandler::validateName(std::nullopt), "Name is required");
    EXPECT_EQ(ErrorHandler::validateName("   "), "Name must be at least 3 characters");
    EXPECT_EQ(ErrorHandler::validateName("Zo\xc3\xab"),
              "Name can only contain letters, spaces, hyphens, and apostrophes");
    EXPECT_EQ(ErrorHandler::validateName(" Ada O'Neil-Smith"), Message());
    EXPECT_EQ(ErrorHandler::validateWorSpaceName("QA"), "Name must be at least 3 characters");
}

TEST(ErrorHandlerTest, EmailAddresses) {
    EXPECT_EQ(ErrorHandler::validateEmail(""), "Email is required");
    EXPECT_EQ(ErrorHandler::validateEmail(" ada@example.com"), "Please enter a valid email address");
    EXPECT_EQ(ErrorHandler::validateEmail("ada@example.c"), "Please enter a valid email address");
    EXPECT_EQ(ErrorHandler::validateEmail("ada+test@example.co"), Message());
}

TEST(ErrorHandlerTest, PasswordsInSignInAndSignUpMode) {
    struct Case {
        Message value;
        bool strict;
        Message message;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false, "Password is required"},
        {"", true, "Password is required"},
        {"abcdefghi", false, "Password must be at least 10 characters"},
        {"abcdefghi", true, "Password must be at least 10 characters"},
        {"abcdefghij", false, std::nullopt},
        {"abcdefghij", true, "Password must contain at least one uppercase letter"},
        {"ABCDEFGHIJ", true, "Password must contain at least one lowercase letter"},
        {"Abcdefghij", true, "Password must contain at least one number"},
        {"Abcdefgh1-_", true, "Password must contain at least one special character"},
        {"Abcdefgh1!", true, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorHandler::validatePassword(c.value, c.strict), c.message);
}

TEST(ErrorHandlerTest, EnumerationTextForms) {
    EXPECT_EQ(toString(AuthErrorType::tokenRefreshFailed), "AuthErrorType.tokenRefreshFailed");
    EXPECT_EQ(toString(AuthOperation::joinOrganization), "AuthOperation.joinOrganization");
}

}  // namespace
}  // namespace tolvo
