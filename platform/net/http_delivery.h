#pragma once
// Where the HTTP client hands its completions by default: the process's main queue.

#include "platform/net/http_client.h"

namespace platform::net {

HttpDelivery mainQueueDelivery();

}  // namespace platform::net
