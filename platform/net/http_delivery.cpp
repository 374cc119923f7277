/*
 * Builds the default HTTP delivery, which posts each completion asynchronously onto the main
 * queue.
 */
#include "platform/net/http_delivery.h"

#include "platform/dispatch/queue.h"

namespace platform::net {

HttpDelivery mainQueueDelivery() {
  return [](std::function<void()> task) { dispatch::mainQueue().async(std::move(task)); };
}

}  // namespace platform::net
