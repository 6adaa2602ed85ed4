#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tolvo::testkit {

// A sync directory keeps its secrets out of the committed files: checks (as test expectations)
// that no file under `dir` but its .env holds one of `secrets` and that the .env holds each, and
// returns the .env's text.
std::string dotEnvHoldingEvery(const std::filesystem::path& dir, const std::vector<std::string>& secrets);

}  // namespace tolvo::testkit
