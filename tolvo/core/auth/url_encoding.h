#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tolvo {

// "a=1&b=2" into decoded pairs in order ("+" is a space); repeated names are all kept.
std::vector<std::pair<std::string, std::string>> decodeQueryPairs(const std::string& raw);

}  // namespace tolvo
