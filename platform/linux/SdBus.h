#pragma once
// Owning handles of sd-bus connections and messages, for the clients that
// ask system services over sd-bus. Include only where VINTREL_HAVE_SDBUS is
// defined.

#include <memory>

#include <systemd/sd-bus.h>

namespace platform::linuxhost {

struct SdBusCloser {
    void operator()(sd_bus* b) const { sd_bus_flush_close_unref(b); }
};
struct SdBusMessageCloser {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using SdBus = std::unique_ptr<sd_bus, SdBusCloser>;
using SdBusMessage = std::unique_ptr<sd_bus_message, SdBusMessageCloser>;

}  // namespace platform::linuxhost
