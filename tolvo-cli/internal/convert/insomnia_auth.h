#pragma once

#include <functional>
#include <optional>
#include <string>

#include "internal/convert/model.h"

namespace tolvo::cli::convert {

// The authentication record shared by Insomnia's version-4 and version-5
// files, read field by field through `field`. `awsTypes` names the type
// texts of AWS Signature V4 ("iam" in version 4, also "aws" in version 5).
std::optional<IntermediateAuth> insomniaAuth(const std::string& type, bool disabled,
                                             const std::function<std::string(const char*)>& field, bool acceptAwsName);

}  // namespace tolvo::cli::convert
