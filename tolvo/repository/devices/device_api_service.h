#pragma once

#include <memory>
#include <string>

#include "core/logging/app_logger.h"
#include "network/backend/app_dio_client.h"
#include "network/backend/backend_exceptions.h"
#include "repository/devices/device_registration_records.h"

namespace tolvo {

// The backend's device registration. The client's interceptors add the bearer
// token and the device header. Blocks until the answer is in: call it from a worker.
class DeviceApiService {
public:
    explicit DeviceApiService(std::shared_ptr<AppDioClient> client);

    // 200 or 201 with "success" true gives the registration; another answer
    // fails with AuthException carrying its "error"; transport failures map
    // through `handleDioError`; an unreadable answer is a ServerException.
    BackendOutcome<DeviceRegistrationResponse> registerDevice(const DeviceRegistrationRequest& request);

    static BackendException handleDioError(const BackendError& error);

private:
    BackendOutcome<DeviceRegistrationResponse> readAnswer(const BackendResponse& response);

    std::shared_ptr<AppDioClient> client_;
    AppLogger log_;
};

}  // namespace tolvo
