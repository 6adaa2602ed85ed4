#pragma once

#include <functional>
#include <string>
#include <vector>

// The functions the lumo prelude calls in the program that runs it: digests, HMACs, Base64, UUIDs and
// the URL a request goes out to. Each takes the text forms of its arguments and answers a text.
namespace tolvo::common::lumo {

struct HostFunction {
    const char* name;  // the global the prelude calls, "__crypto_md5" ...
    std::function<std::string(const std::vector<std::string>& arguments)> call;
};

// In the order they are installed.
const std::vector<HostFunction>& hostFunctions();

}  // namespace tolvo::common::lumo
