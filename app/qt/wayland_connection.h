#pragma once
// The program's own view of Qt's Wayland connection: the compositor's globals it needs itself,
// bound on an event queue of its own, so that their events never reach Qt's dispatch and Qt's
// never reach ours. Qt's event threads read the connection's socket; what they read for our
// objects waits in our queue until the main thread takes it here. The headers of libwayland
// stay inside the .cpp files.

#include <cstdint>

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

    // Takes what has arrived for our objects without waiting; false once the connection has
    // failed (Qt then ends the process).
    bool Service();
    // As Service, after waiting up to `timeoutMs` for something to arrive from the compositor;
    // false when nothing did or the connection has failed.
    bool AwaitEvents(int32_t timeoutMs);
    // Sends what our requests left in the connection's buffer.
    void Flush();

    // For the registry's listener.
    void Announce(void* registry, uint32_t name, const char* interface, uint32_t version);

private:
    // Reads the socket once, waiting up to `timeoutMs` for something; then dispatches our queue.
    // Returns -1 on a failed connection, else whether anything was read.
    int ReadAndDispatch(int32_t timeoutMs);

    void* display_ = nullptr;   // wl_display*, Qt's
    void* queue_ = nullptr;     // wl_event_queue*
    void* registry_ = nullptr;  // wl_registry*
    void* compositor_ = nullptr;
    uint32_t compositorVersion_ = 0;
    void* subcompositor_ = nullptr;
    void* shm_ = nullptr;
    bool decorationManager_ = false;
};
