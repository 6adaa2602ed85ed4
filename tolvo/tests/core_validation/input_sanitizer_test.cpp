#include <gtest/gtest.h>

#include "core/validation/input_sanitizer.h"

namespace tolvo {
namespace {

TEST(InputSanitizerTest, EmailsAndNames) {
    EXPECT_EQ(InputSanitizer::sanitizeEmail("  Ada.Lovelace @Example.COM "), "ada.lovelace@example.com");
    EXPECT_EQ(InputSanitizer::sanitizeEmail(""), "");
    EXPECT_EQ(InputSanitizer::sanitizeName("  Mary   O'Neil-Smith3 "), "Mary O'Neil-Smith");
    EXPECT_EQ(InputSanitizer::sanitizeName("Agent 007"), "Agent ");
    // Names keep the letters of every script.
    EXPECT_EQ(InputSanitizer::sanitizeName("  José   Müller "), "José Müller");
    EXPECT_EQ(InputSanitizer::sanitizeName("Łukasz Żółw; Дмитрий 李"), "Łukasz Żółw Дмитрий 李");
}

TEST(InputSanitizerTest, MaliciousPatterns) {
    for (const std::string& text :
         std::vector<std::string>{"a--b", "x;y", "../etc", "~root", "<SCRIPT>", "' or '", "javascript:alert(1)",
                                  "img onerror =x", "UNION  select", std::string("a\0b", 3)}) {
        EXPECT_TRUE(InputSanitizer::containsMaliciousPatterns(text)) << text;
    }
    for (const std::string text : {"", "plain words", "ada@example.com", "O'Neil"}) {
        EXPECT_FALSE(InputSanitizer::containsMaliciousPatterns(text)) << text;
    }
}

}  // namespace
}  // namespace tolvo
