#pragma once

#include <functional>
#include <string>
#include <string_view>

// Log lines on standard error: "[tolvo-bridge] text", "[tolvo-bridge] ERROR: text"
// and, only in verbose mode, "[tolvo-bridge] DEBUG: text".
namespace tolvo::bridge::log {

void setVerbose(bool on);
bool verbose();

// Replaces where whole lines (with their line feed) go; nullptr restores standard error.
void setSink(std::function<void(std::string_view line)> sink);

void info(std::string_view text);
void error(std::string_view text);
void debug(std::string_view text);

// A message quoted in a debug line: its first 200 bytes and "..." when longer.
std::string cut(std::string_view message);
// A session id in a debug line: its first 8 characters.
std::string shortId(std::string_view id);

}  // namespace tolvo::bridge::log
