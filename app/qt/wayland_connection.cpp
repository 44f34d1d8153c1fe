#include "app/qt/wayland_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace {

wl_display* Dpy(void* d) {
    return static_cast<wl_display*>(d);
}
wl_event_queue* Queue(void* q) {
    return static_cast<wl_event_queue*>(q);
}

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
    static_cast<WaylandConnection*>(data)->Announce(registry, name, interface, version);
}
// A global that goes away is one we keep using until Close: compositors remove only outputs
// and seats, which we do not bind.
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

bool WaylandConnection::Open(void* display) {
    Close();
    if (display == nullptr || wl_display_get_error(Dpy(display)) != 0) return false;
    display_ = display;
    queue_ = wl_display_create_queue(Dpy(display_));
    if (queue_ == nullptr) return false;
    // The registry is made on our queue through a wrapper, so that its events never pass
    // through Qt's queue even for a moment.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    if (wrapper == nullptr) return false;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), Queue(queue_));
    auto* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    if (registry == nullptr) return false;
    registry_ = registry;
    wl_registry_add_listener(registry, &RegistryListener, this);
    return wl_display_roundtrip_queue(Dpy(display_), Queue(queue_)) >= 0;
}

void WaylandConnection::Announce(void* registry, uint32_t name, const char* interface,
                                 uint32_t version) {
    auto* r = static_cast<wl_registry*>(registry);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && compositor_ == nullptr) {
        compositorVersion_ = std::min(version, WaylandConnection::DamageBufferVersion);
        compositor_ = wl_registry_bind(r, name, &wl_compositor_interface, compositorVersion_);
    } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0 &&
               subcompositor_ == nullptr) {
        subcompositor_ = wl_registry_bind(r, name, &wl_subcompositor_interface, 1);
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && shm_ == nullptr) {
        shm_ = wl_registry_bind(r, name, &wl_shm_interface, 1);
    } else if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) {
        decorationManager_ = true;
    }
}

void WaylandConnection::Close() {
    if (subcompositor_ != nullptr)
        wl_subcompositor_destroy(static_cast<wl_subcompositor*>(subcompositor_));
    if (shm_ != nullptr) wl_shm_destroy(static_cast<wl_shm*>(shm_));
    if (compositor_ != nullptr) wl_compositor_destroy(static_cast<wl_compositor*>(compositor_));
    if (registry_ != nullptr) wl_registry_destroy(static_cast<wl_registry*>(registry_));
    if (display_ != nullptr) wl_display_flush(Dpy(display_));
    if (queue_ != nullptr) wl_event_queue_destroy(Queue(queue_));
    subcompositor_ = shm_ = compositor_ = registry_ = queue_ = display_ = nullptr;
    compositorVersion_ = 0;
    decorationManager_ = false;
}

bool WaylandConnection::Service() {
    return display_ != nullptr && ReadAndDispatch(0) >= 0;
}

bool WaylandConnection::AwaitEvents(int32_t timeoutMs) {
    return display_ != nullptr && ReadAndDispatch(timeoutMs) > 0;
}

void WaylandConnection::Flush() {
    if (display_ != nullptr) wl_display_flush(Dpy(display_));
}

int WaylandConnection::ReadAndDispatch(int32_t timeoutMs) {
    wl_display* dpy = Dpy(display_);
    wl_event_queue* queue = Queue(queue_);
    // What Qt's threads have already read for us comes first; the socket is read only with
    // our queue empty, as libwayland requires of a reader.
    while (wl_display_prepare_read_queue(dpy, queue) != 0) {
        if (wl_display_dispatch_queue_pending(dpy, queue) < 0) return -1;
    }
    wl_display_flush(dpy);
    pollfd fd{wl_display_get_fd(dpy), POLLIN, 0};
    const bool readable = poll(&fd, 1, timeoutMs) > 0 && (fd.revents & (POLLIN | POLLHUP)) != 0;
    if (!readable) {
        wl_display_cancel_read(dpy);
        return wl_display_dispatch_queue_pending(dpy, queue) < 0 ? -1 : 0;
    }
    // Returns once every reader (Qt's threads too) has read or given up.
    if (wl_display_read_events(dpy) < 0) return -1;
    const int dispatched = wl_display_dispatch_queue_pending(dpy, queue);
    return dispatched < 0 ? -1 : 1;
}
