/*
 * Binds the compositor's globals on a private event queue and keeps what the outputs and the
 * fractional scale report. Open makes the registry, whose events reach Announce and Withdraw
 * through the listeners; the output listeners write straight into the Output records, and Prefer
 * stores the preferred scale. Nothing is dispatched except in Open's roundtrips and in
 * ReadAndDispatch, so the members change only during Open, Service, AwaitEvents and ScaleOf, apart
 * from the calls that drop them. ScaleOf services the queue and then answers from that state, and
 * Close undoes everything in dependency order.
 */
#include "app/qt/wayland_connection.h"

#include <fractional-scale-v1-client-protocol.h>
#include <poll.h>
#include <viewporter-client-protocol.h>
#include <wayland-client.h>
#include <xdg-output-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <algorithm>
#include <cstring>

#include "app/qt/wayland_scale.h"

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
void OnGlobalRemove(void* data, wl_registry*, uint32_t name) {
    static_cast<WaylandConnection*>(data)->Withdraw(name);
}
const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

using Output = WaylandConnection::Output;
// `data` is the address of an Output held by outputs_, so a proxy that has this listener must be
// destroyed before its Output is freed.
Output& Of(void* data) {
    return *static_cast<Output*>(data);
}

void OnGeometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                const char*, int32_t transform) {
    Of(data).quarterTurned = (transform & 1) != 0;  // 90 and 270, flipped or not
}
void OnMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    // An output may also list modes it is not using; only the current one may be set against the
    // logical size.
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    Of(data).modeWidth = width;
    Of(data).modeHeight = height;
}
void OnOutputDone(void*, wl_output*) {}
// Not kept: this scale is a whole number, while ScaleOf works out a fractional one from the mode
// and the logical size.
void OnOutputScale(void*, wl_output*, int32_t) {}
// name and description: wl_output 4's, never sent at version 2.
const wl_output_listener OutputListener = {OnGeometry,    OnMode,  OnOutputDone,
                                           OnOutputScale, nullptr, nullptr};

void OnLogicalPosition(void*, zxdg_output_v1*, int32_t, int32_t) {}
void OnLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    Of(data).logicalWidth = width;
    Of(data).logicalHeight = height;
}
void OnDescribedDone(void*, zxdg_output_v1*) {}
void OnName(void* data, zxdg_output_v1*, const char* name) {
    // Copied into the std::string, since the text of an event lasts only as long as its callback.
    Of(data).name = name;
}
void OnDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener DescribedListener = {OnLogicalPosition, OnLogicalSize,
                                                   OnDescribedDone, OnName, OnDescription};

// The numerator counts 120ths, so a scale of 1.5 arrives as 180. It is stored raw and converted in
// ScaleOf.
void OnPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t numerator) {
    static_cast<WaylandConnection*>(data)->Prefer(numerator);
}
const wp_fractional_scale_v1_listener FractionalListener = {OnPreferredScale};

// The versions asked for: wl_output 2 (its scale and done), zxdg_output_v1 2 (the name).
constexpr uint32_t OutputVersion = 2, DescribedVersion = 2;

}  // namespace

// After a failure part of the state may be set; the next Open or the destructor clears it through
// Close, which tests each pointer.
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
    // A new proxy inherits the queue of the object it is made from: the registry gets ours from
    // the wrapper, and the globals bound through the registry get it in turn. Setting the queue on
    // the display itself would take it away from Qt.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), Queue(queue_));
    auto* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    if (registry == nullptr) return false;
    registry_ = registry;
    // Added before the first roundtrip, which delivers the globals. Announce sends its bind
    // requests during that roundtrip, so the outputs' own events are sure to be here only after
    // the second.
    wl_registry_add_listener(registry, &RegistryListener, this);
    // The globals, then what the outputs bound among them say of themselves.
    return wl_display_roundtrip_queue(Dpy(display_), Queue(queue_)) >= 0 &&
           wl_display_roundtrip_queue(Dpy(display_), Queue(queue_)) >= 0;
}

// Runs for the globals present at Open and for those that appear later, such as a monitor plugged
// in. For the globals kept in a single pointer the first one wins, and a further one of the same
// kind is ignored.
void WaylandConnection::Announce(void* registry, uint32_t name, const char* interface,
                                 uint32_t version) {
    auto* r = static_cast<wl_registry*>(registry);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && compositor_ == nullptr) {
        // Binding above the offered version is a protocol error that ends the connection: an offer
        // of 6 is bound as 4, an offer of 3 as 3.
        compositorVersion_ = std::min(version, WaylandConnection::DamageBufferVersion);
        compositor_ = wl_registry_bind(r, name, &wl_compositor_interface, compositorVersion_);
    } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0 &&
               subcompositor_ == nullptr) {
        subcompositor_ = wl_registry_bind(r, name, &wl_subcompositor_interface, 1);
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && shm_ == nullptr) {
        shm_ = wl_registry_bind(r, name, &wl_shm_interface, 1);
    } else if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) {
        decorationManager_ = true;
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 &&
               viewporter_ == nullptr) {
        viewporter_ = wl_registry_bind(r, name, &wp_viewporter_interface, 1);
        // A removal event carries only this number, so it is kept for Withdraw to recognise.
        viewporterGlobal_ = name;
    } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0 &&
               fractionalManager_ == nullptr) {
        fractionalManager_ =
            wl_registry_bind(r, name, &wp_fractional_scale_manager_v1_interface, 1);
        fractionalGlobal_ = name;
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 &&
               outputManager_ == nullptr && version >= DescribedVersion) {
        outputManager_ =
            wl_registry_bind(r, name, &zxdg_output_manager_v1_interface, DescribedVersion);
        // Globals come in no fixed order. Outputs announced before the manager are described here,
        // those announced after it by the Describe call in the output branch.
        for (auto& output : outputs_) Describe(*output);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= OutputVersion) {
        // On the heap of its own, so that the address given to the listeners holds while outputs_
        // grows or loses other entries.
        auto output = std::make_unique<Output>();
        output->global = name;
        output->output = wl_registry_bind(r, name, &wl_output_interface, OutputVersion);
        wl_output_add_listener(static_cast<wl_output*>(output->output), &OutputListener,
                               output.get());
        Describe(*output);
        outputs_.push_back(std::move(output));
    }
}

void WaylandConnection::Describe(Output& output) {
    // Does nothing without a manager or for an output already described, so both announcement
    // orders can call it freely.
    if (outputManager_ == nullptr || output.described != nullptr) return;
    auto* described =
        zxdg_output_manager_v1_get_xdg_output(static_cast<zxdg_output_manager_v1*>(outputManager_),
                                              static_cast<wl_output*>(output.output));
    zxdg_output_v1_add_listener(described, &DescribedListener, &output);
    output.described = described;
}

// Destroys the description before the output it was made from. The pointers are cleared, so a
// second call does nothing.
void WaylandConnection::DropOutput(Output& output) {
    if (output.described != nullptr)
        zxdg_output_v1_destroy(static_cast<zxdg_output_v1*>(output.described));
    if (output.output != nullptr) wl_output_destroy(static_cast<wl_output*>(output.output));
    output.described = output.output = nullptr;
}

// A global that goes away: its objects are destroyed and what they told forgotten, so that the
// canvas goes back to what remains (a viewport or a fractional scale to the buffer scale). The
// objects made through one (the viewport of a surface, the fractional scale of the window's)
// stay valid and are left to their owners.
void WaylandConnection::Withdraw(uint32_t name) {
    // The number stays set after a withdrawal, so the pointer test is what keeps the viewporter
    // from being destroyed twice.
    if (name == viewporterGlobal_ && viewporter_ != nullptr) {
        wp_viewporter_destroy(static_cast<wp_viewporter*>(viewporter_));
        viewporter_ = nullptr;
    } else if (name == fractionalGlobal_ && fractionalManager_ != nullptr) {
        // Also resets preferred_, so that ScaleOf turns to the outputs from now on.
        DropScaleWatch();
        wp_fractional_scale_manager_v1_destroy(
            static_cast<wp_fractional_scale_manager_v1*>(fractionalManager_));
        fractionalManager_ = nullptr;
    } else {
        auto gone = std::find_if(outputs_.begin(), outputs_.end(),
                                 [name](const auto& output) { return output->global == name; });
        // Globals that are not followed here, wl_shm among them, end up in this branch too and are
        // passed over.
        if (gone == outputs_.end()) return;
        // The proxies go first: erase frees the Output that their listeners write to.
        DropOutput(**gone);
        outputs_.erase(gone);
    }
}

std::optional<double> WaylandConnection::ScaleOf(void* surface, std::string_view output) {
    // The fractional scale object is asked for once per surface, as the protocol refuses a second
    // one for the same surface. Passing nullptr after a surface ends the watch.
    if (surface != watched_) {
        DropScaleWatch();
        watched_ = surface;
        if (fractionalManager_ != nullptr && surface != nullptr) {
            auto* fractional = wp_fractional_scale_manager_v1_get_fractional_scale(
                static_cast<wp_fractional_scale_manager_v1*>(fractionalManager_),
                static_cast<wl_surface*>(surface));
            wp_fractional_scale_v1_add_listener(fractional, &FractionalListener, this);
            fractional_ = fractional;
            Flush();
        }
    }
    // Without waiting, so on the first call for a surface the compositor's answer may still be on
    // its way and preferred_ still 0.
    Service();
    // Tested only after Service, which may have run Withdraw and dropped the watch or changed
    // outputs_.
    if (fractional_ != nullptr) {
        if (const auto preferred = FromPreferredScale(preferred_)) return preferred;
    }
    for (const auto& o : outputs_) {
        // The first output of that name decides, even if its sizes give no scale. The turn matters
        // because the mode is reported unturned: 3840x2160 turned a quarter at scale 1.5 has a
        // logical size of 1440x2560.
        if (o->name == output)
            return FromLogicalSize(o->modeWidth, o->modeHeight, o->logicalWidth, o->logicalHeight,
                                   o->quarterTurned);
    }
    return std::nullopt;
}

void WaylandConnection::LimitSize(void* toplevel, int32_t width, int32_t height) {
    if (toplevel == nullptr) return;
    auto* t = static_cast<xdg_toplevel*>(toplevel);
    // An equal minimum and maximum fix the size.
    xdg_toplevel_set_min_size(t, width, height);
    xdg_toplevel_set_max_size(t, width, height);
    Flush();
}

void WaylandConnection::Unwatch() {
    DropScaleWatch();
    // Surfaces are told apart by address alone. Without this reset, a new surface allocated where
    // the old one was would pass for it and never be watched.
    watched_ = nullptr;
}

void WaylandConnection::DropScaleWatch() {
    if (fractional_ != nullptr)
        wp_fractional_scale_v1_destroy(static_cast<wp_fractional_scale_v1*>(fractional_));
    fractional_ = nullptr;
    // Otherwise the old surface's scale would be returned for the next one until its own arrives.
    preferred_ = 0;
}

// Takes objects down before what they were made from, and the queue after the proxies on it.
// Objects that callers made through these globals inherit the queue as well, so they must be
// destroyed before this runs. A second call finds only null pointers and does nothing.
void WaylandConnection::Close() {
    Unwatch();
    for (auto& output : outputs_) DropOutput(*output);
    outputs_.clear();
    if (outputManager_ != nullptr)
        zxdg_output_manager_v1_destroy(static_cast<zxdg_output_manager_v1*>(outputManager_));
    if (fractionalManager_ != nullptr)
        wp_fractional_scale_manager_v1_destroy(
            static_cast<wp_fractional_scale_manager_v1*>(fractionalManager_));
    if (viewporter_ != nullptr) wp_viewporter_destroy(static_cast<wp_viewporter*>(viewporter_));
    outputManager_ = fractionalManager_ = viewporter_ = nullptr;
    viewporterGlobal_ = fractionalGlobal_ = 0;
    if (subcompositor_ != nullptr)
        wl_subcompositor_destroy(static_cast<wl_subcompositor*>(subcompositor_));
    if (shm_ != nullptr) wl_shm_destroy(static_cast<wl_shm*>(shm_));
    if (compositor_ != nullptr) wl_compositor_destroy(static_cast<wl_compositor*>(compositor_));
    if (registry_ != nullptr) wl_registry_destroy(static_cast<wl_registry*>(registry_));
    // The destroy requests above are only buffered; they are sent while the display pointer is
    // still held.
    if (display_ != nullptr) wl_display_flush(Dpy(display_));
    if (queue_ != nullptr) wl_event_queue_destroy(Queue(queue_));
    subcompositor_ = shm_ = compositor_ = registry_ = queue_ = display_ = nullptr;
    compositorVersion_ = 0;
    decorationManager_ = false;
}

bool WaylandConnection::Service() {
    // A result of 0, nothing read, is still a working connection.
    return display_ != nullptr && ReadAndDispatch(0) >= 0;
}

bool WaylandConnection::AwaitEvents(int32_t timeoutMs) {
    // Whatever was read counts, even if all of it was for Qt's queues, so true does not promise
    // that any of our listeners ran.
    return display_ != nullptr && ReadAndDispatch(timeoutMs) > 0;
}

void WaylandConnection::Flush() {
    if (display_ != nullptr) wl_display_flush(Dpy(display_));
}

// Each successful prepare must be followed by exactly one read or cancel, on every path.
int WaylandConnection::ReadAndDispatch(int32_t timeoutMs) {
    wl_display* dpy = Dpy(display_);
    wl_event_queue* queue = Queue(queue_);
    // What Qt's threads have already read for us comes first; the socket is read only with
    // our queue empty, as libwayland requires of a reader.
    while (wl_display_prepare_read_queue(dpy, queue) != 0) {
        if (wl_display_dispatch_queue_pending(dpy, queue) < 0) return -1;
    }
    // Sends our requests before the wait, or poll could sit out its timeout for an answer to
    // something the compositor never received.
    wl_display_flush(dpy);
    pollfd fd{wl_display_get_fd(dpy), POLLIN, 0};
    // A poll cut short by a signal counts as nothing to read, so the wait can end before
    // `timeoutMs`. A hang-up counts as readable, so that the read below finds the failure.
    const bool readable = poll(&fd, 1, timeoutMs) > 0 && (fd.revents & (POLLIN | POLLHUP)) != 0;
    if (!readable) {
        // Without the cancel, Qt's threads would block in their own read, waiting for this reader.
        wl_display_cancel_read(dpy);
        // Another thread's read may have put events in our queue, so it is dispatched here too.
        return wl_display_dispatch_queue_pending(dpy, queue) < 0 ? -1 : 0;
    }
    // Returns once every reader (Qt's threads too) has read or given up.
    if (wl_display_read_events(dpy) < 0) return -1;
    const int dispatched = wl_display_dispatch_queue_pending(dpy, queue);
    return dispatched < 0 ? -1 : 1;
}
