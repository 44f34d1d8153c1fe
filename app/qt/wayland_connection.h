#pragma once
// The program's own view of Qt's Wayland connection: the compositor's globals it needs itself,
// bound on an event queue of its own, so that their events never reach Qt's dispatch and Qt's
// never reach ours. Qt's event threads read the connection's socket; what they read for our
// objects waits in our queue until the main thread takes it here. The headers of libwayland
// stay inside the .cpp files.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class WaylandConnection {
public:
    WaylandConnection() = default;
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;
    ~WaylandConnection() { Close(); }

    // Lists the globals of `display` (a wl_display*, Qt's), waiting for the compositor's
    // answer; false when the connection has failed. `display` must outlive Close.
    bool Open(void* display);
    // Destroys our objects and queue; the connection itself stays Qt's.
    void Close();

    // Whether the compositor offers to draw the title bars of windows
    // (zxdg_decoration_manager_v1). Where it does not, clients draw their own.
    bool DecoratesWindows() const { return decorationManager_; }

    // The globals bound on our queue (wl_compositor*, version 4 or more where offered,
    // wl_subcompositor*, wl_shm*); nullptr when the compositor lacks one.
    void* Compositor() const { return compositor_; }
    uint32_t CompositorVersion() const { return compositorVersion_; }
    // wl_surface.damage_buffer came with wl_compositor 4: the version asked for.
    static constexpr uint32_t DamageBufferVersion = 4;
    void* Subcompositor() const { return subcompositor_; }
    void* Shm() const { return shm_; }
    void* Display() const { return display_; }

    // wp_viewporter*, for buffers shown at another size than their own; nullptr when the
    // compositor offers none, or no longer does.
    void* Viewporter() const { return viewporter_; }

    // The device pixels per logical pixel the compositor would have `surface` drawn at, from the
    // scale it prefers for it (wp_fractional_scale_v1) or else from the scale of the output
    // named `output` (its mode against its logical size, zxdg_output_v1); nothing where it says
    // neither or only something out of range (wayland_scale.h). `surface` is a wl_surface*,
    // watched from the first call on, and must stay until Close or Unwatch; nullptr for the
    // output's scale alone.
    std::optional<double> ScaleOf(void* surface, std::string_view output);
    // Stops watching the surface given to ScaleOf, before it is destroyed.
    void Unwatch();

    // Tells the compositor that `toplevel` (an xdg_toplevel*, Qt's) is to be `width` x
    // `height` logical pixels, no smaller and no larger, from the window's next commit on.
    void LimitSize(void* toplevel, int32_t width, int32_t height);

    // Takes what has arrived for our objects without waiting; false once the connection has
    // failed (Qt then ends the process).
    bool Service();
    // As Service, after waiting up to `timeoutMs` for something to arrive from the compositor;
    // false when nothing did or the connection has failed.
    bool AwaitEvents(int32_t timeoutMs);
    // Sends what our requests left in the connection's buffer.
    void Flush();

    // For the listeners.
    void Announce(void* registry, uint32_t name, const char* interface, uint32_t version);
    void Withdraw(uint32_t name);
    void Prefer(uint32_t numerator) { preferred_ = numerator; }

    // An output as the compositor describes it: its current mode in device pixels, whether it
    // is turned a quarter, and (zxdg_output_v1) its name and size in logical pixels.
    struct Output {
        uint32_t global = 0;        // the registry's name for it
        void* output = nullptr;     // wl_output*
        void* described = nullptr;  // zxdg_output_v1*
        std::string name;
        int32_t modeWidth = 0, modeHeight = 0;
        int32_t logicalWidth = 0, logicalHeight = 0;
        bool quarterTurned = false;
    };

private:
    // Reads the socket once, waiting up to `timeoutMs` for something; then dispatches our queue.
    // Returns -1 on a failed connection, else whether anything was read.
    int ReadAndDispatch(int32_t timeoutMs);
    void Describe(Output& output);
    void DropOutput(Output& output);
    void DropScaleWatch();

    void* display_ = nullptr;   // wl_display*, Qt's
    void* queue_ = nullptr;     // wl_event_queue*
    void* registry_ = nullptr;  // wl_registry*
    void* compositor_ = nullptr;
    uint32_t compositorVersion_ = 0;
    void* subcompositor_ = nullptr;
    void* shm_ = nullptr;
    void* viewporter_ = nullptr;  // wp_viewporter*
    uint32_t viewporterGlobal_ = 0;
    void* fractionalManager_ = nullptr;  // wp_fractional_scale_manager_v1*
    uint32_t fractionalGlobal_ = 0;
    void* outputManager_ = nullptr;  // zxdg_output_manager_v1*
    // Each output's own: the listeners hold their address.
    std::vector<std::unique_ptr<Output>> outputs_;
    void* watched_ = nullptr;     // the surface ScaleOf watches
    void* fractional_ = nullptr;  // wp_fractional_scale_v1* of watched_
    uint32_t preferred_ = 0;      // its last preferred_scale, 0 before the first
    bool decorationManager_ = false;
};
