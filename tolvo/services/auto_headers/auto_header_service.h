#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cookies/i_cookie_repository.h"
#include "model/json_read.h"
#include "model/request_data.h"
#include "model/request_settings_model.h"

namespace tolvo {

// The headers a send adds to the user's own, as the request tab lists them beside the rows: the
// auth scheme's, those of the request settings (cache policy, custom headers), and those the
// transport writes itself (Host, Accept-Encoding, Content-Type and Content-Length of the body,
// the jar's cookies). Nothing is listed that the send does not write.
class AutoHeaderService {
public:
    // Form data's Content-Type as listed: the boundary is chosen when the request is sent.
    static constexpr std::string_view kFormDataContentType =
        "multipart/form-data; boundary=<calculated when request is sent>";

    static std::vector<Header> mergeHeaders(const std::vector<Header>& requestHeaders,
                                            const std::vector<Header>& generated);
    static std::vector<Header> generateAutoHeaders(const RequestData& request, const RequestSettingsModel& settings,
                                                   ICookieRepository* cookies,
                                                   const std::vector<Header>& requestHeaders,
                                                   std::optional<std::int64_t> workspaceId);
    static std::string determineContentType(const Body& body);
};

}  // namespace tolvo
