// polyhedra-wayland-floor: the least a Wayland client can spend to show the program's pictures
// at the program's cadence, with the program's damage. One top-level surface of 640 x 480, shown
// from two wl_shm XRGB8888 buffers that the render library draws straight into, taking turns as
// the program's do (a PicturePair: the damage is the same boxes), each after the compositor's
// frame callback. No toolkit, no window of a toolkit's beneath the picture, no threads.
//
//   --subsurface   the pictures on a desynchronised sub-surface of a white 640 x 540 top-level,
//                  as the program shows them over its window: what the compositor spends on
//                  that shape of window
//   --hull         the damage as one box round the program's boxes
//   --pictures N   ends after N pictures (for counting a compositor's instructions)
//
// A measuring tool, not part of the product: bench/measure_wayland.sh runs it beside the
// program. Its loop: sleep 50 ms, take what the compositor sent, RotateStep, DrawFrame into the
// buffer the compositor has handed back, show it. The close request or SIGTERM ends it.
//
// The few xdg-shell requests and events it uses are declared here (version 1), so that it needs
// no protocol files beyond libwayland's own.

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "app/qt/picture_pair.h"
#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"

namespace {

constexpr long SleepNanoseconds = 50'000'000;
constexpr int WaitMs = 50;  // for a buffer or the frame callback
constexpr int32_t WindowHeight = Picture::UnscaledHeight + 60;  // the program's, sliders and all

// xdg-shell, version 1: the messages up to the last one used, in the protocol's order.
extern const wl_interface XdgSurface, XdgToplevel;
const wl_interface* NoTypes[4] = {};
const wl_interface* GetXdgSurfaceTypes[] = {&XdgSurface, &wl_surface_interface};
const wl_interface* GetToplevelTypes[] = {&XdgToplevel};
const wl_message WmBaseRequests[] = {{"destroy", "", NoTypes},
                                     {"create_positioner", "n", NoTypes},
                                     {"get_xdg_surface", "no", GetXdgSurfaceTypes},
                                     {"pong", "u", NoTypes}};
const wl_message WmBaseEvents[] = {{"ping", "u", NoTypes}};
const wl_interface XdgWmBase = {"xdg_wm_base", 1, 4, WmBaseRequests, 1, WmBaseEvents};
const wl_message SurfaceRequests[] = {{"destroy", "", NoTypes},
                                      {"get_toplevel", "n", GetToplevelTypes},
                                      {"get_popup", "n?oo", NoTypes},
                                      {"set_window_geometry", "iiii", NoTypes},
                                      {"ack_configure", "u", NoTypes}};
const wl_message SurfaceEvents[] = {{"configure", "u", NoTypes}};
const wl_interface XdgSurface = {"xdg_surface", 1, 5, SurfaceRequests, 1, SurfaceEvents};
const wl_message ToplevelRequests[] = {{"destroy", "", NoTypes},
                                       {"set_parent", "?o", NoTypes},
                                       {"set_title", "s", NoTypes},
                                       {"set_app_id", "s", NoTypes},
                                       {"show_window_menu", "ouii", NoTypes},
                                       {"move", "ou", NoTypes},
                                       {"resize", "ouu", NoTypes},
                                       {"set_max_size", "ii", NoTypes},
                                       {"set_min_size", "ii", NoTypes}};
const wl_message ToplevelEvents[] = {{"configure", "iia", NoTypes}, {"close", "", NoTypes}};
const wl_interface XdgToplevel = {"xdg_toplevel", 1, 9, ToplevelRequests, 2, ToplevelEvents};
// xdg-decoration, version 1: the title bar the compositor draws, as it does for the program's.
extern const wl_interface ToplevelDecoration;
const wl_interface* GetDecorationTypes[] = {&ToplevelDecoration, &XdgToplevel};
const wl_message DecorationManagerRequests[] = {
    {"destroy", "", NoTypes}, {"get_toplevel_decoration", "no", GetDecorationTypes}};
const wl_interface DecorationManager = {"zxdg_decoration_manager_v1", 1, 2,
                                        DecorationManagerRequests,    0, nullptr};
const wl_message DecorationRequests[] = {{"destroy", "", NoTypes}, {"set_mode", "u", NoTypes}};
const wl_message DecorationEvents[] = {{"configure", "u", NoTypes}};
const wl_interface ToplevelDecoration = {
    "zxdg_toplevel_decoration_v1", 1, 2, DecorationRequests, 1, DecorationEvents};
constexpr uint32_t ServerSide = 2;

volatile std::sig_atomic_t terminated = 0;
void OnTerminate(int) {
    terminated = 1;
}

// Tells the compositor that the top `height` rows of `surface` hide what is beneath.
void Opaque(wl_compositor* compositor, wl_surface* surface, int32_t height) {
    wl_region* opaque = wl_compositor_create_region(compositor);
    wl_region_add(opaque, 0, 0, Picture::UnscaledWidth, height);
    wl_surface_set_opaque_region(surface, opaque);
    wl_region_destroy(opaque);
}

int Fail(const char* what) {
    std::fprintf(stderr, "polyhedra-wayland-floor: %s\n", what);
    return 1;
}

wl_proxy* P(void* object) {
    return static_cast<wl_proxy*>(object);
}

// How the floor shows its pictures (its options).
struct Shape {
    // The damage as one box round the program's boxes (round both pictures' lines).
    bool hull = false;
    // The pictures on a desynchronised sub-surface of a white top-level 640 x 540 (the
    // program's window, with its sliders' strip), as the program shows them.
    bool subsurface = false;
    // The pictures shown before the floor ends by itself (for counting a compositor's
    // instructions under valgrind); 0: until it is closed.
    int32_t pictures = 0;
};

class Floor {
public:
    explicit Floor(Shape shape) : shape_(shape) {}
    ~Floor();
    bool Open();
    void Run();

    // For the listeners.
    void Global(wl_registry* r, uint32_t name, const char* interface, uint32_t version);
    void Ping(uint32_t serial) { wl_proxy_marshal_flags(P(wmBase_), 3, nullptr, 1, 0, serial); }
    void Configure(uint32_t serial) {
        wl_proxy_marshal_flags(P(xdgSurface_), 4, nullptr, 1, 0, serial);
        configured_ = true;
    }
    void Close() { closing_ = true; }
    void Released(wl_buffer* b) {
        for (int i = 0; i < 2; ++i) held_[i] = held_[i] && buffers_[i] != b;
    }
    void FrameDone() {
        wl_callback_destroy(frame_);
        frame_ = nullptr;
    }

private:
    bool MapPictures();
    bool MapWindowBuffer();
    // Dispatches what has arrived, waiting up to `ms` for something first; false on a failed
    // connection.
    bool Dispatch(int ms);
    void Show();

    const Shape shape_;
    wl_display* display_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_subcompositor* subcompositor_ = nullptr;
    wl_surface* canvas_ = nullptr;  // the sub-surface's (Shape::subsurface), else surface_
    wl_subsurface* subsurface_ = nullptr;
    wl_buffer* windowBuffer_ = nullptr;
    void* windowMemory_ = nullptr;
    wl_shm* shm_ = nullptr;
    void* wmBase_ = nullptr;
    void* decorations_ = nullptr;  // the manager, where the compositor offers one
    wl_surface* surface_ = nullptr;
    void* xdgSurface_ = nullptr;
    void* toplevel_ = nullptr;
    wl_callback* frame_ = nullptr;
    bool configured_ = false, closing_ = false;
    int32_t shown_ = 0;  // pictures
    void* memory_ = nullptr;
    std::size_t bytes_ = 0;
    std::array<wl_buffer*, 2> buffers_{};
    std::array<bool, 2> held_{};
    std::array<std::unique_ptr<Picture>, 2> pictures_;
    std::unique_ptr<PicturePair> pair_;
    std::vector<PixelBox> damage_;
    Solid solid_;
};

void OnGlobal(void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t version) {
    static_cast<Floor*>(data)->Global(r, name, interface, version);
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

void OnPing(void* data, void*, uint32_t serial) {
    static_cast<Floor*>(data)->Ping(serial);
}
const struct { void (*ping)(void*, void*, uint32_t); } WmBaseListener = {OnPing};

void OnConfigure(void* data, void*, uint32_t serial) {
    static_cast<Floor*>(data)->Configure(serial);
}
const struct { void (*configure)(void*, void*, uint32_t); } SurfaceListener = {OnConfigure};

void OnToplevelConfigure(void*, void*, int32_t, int32_t, wl_array*) {}
void OnClose(void* data, void*) {
    static_cast<Floor*>(data)->Close();
}
const struct {
    void (*configure)(void*, void*, int32_t, int32_t, wl_array*);
    void (*close)(void*, void*);
} ToplevelListener = {OnToplevelConfigure, OnClose};

void OnRelease(void* data, wl_buffer* b) {
    static_cast<Floor*>(data)->Released(b);
}
const wl_buffer_listener BufferListener = {OnRelease};

void OnFrameDone(void* data, wl_callback*, uint32_t) {
    static_cast<Floor*>(data)->FrameDone();
}
const wl_callback_listener FrameListener = {OnFrameDone};

void Listen(void* proxy, const void* listener, void* data) {
    wl_proxy_add_listener(P(proxy), reinterpret_cast<void (**)(void)>(const_cast<void*>(listener)),
                          data);
}

void Floor::Global(wl_registry* r, uint32_t name, const char* interface, uint32_t version) {
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
        compositor_ =
            static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
        subcompositor_ = static_cast<wl_subcompositor*>(
            wl_registry_bind(r, name, &wl_subcompositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        shm_ = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, XdgWmBase.name) == 0) {
        wmBase_ = wl_registry_bind(r, name, &XdgWmBase, 1);
        Listen(wmBase_, &WmBaseListener, this);
    } else if (std::strcmp(interface, DecorationManager.name) == 0) {
        decorations_ = wl_registry_bind(r, name, &DecorationManager, 1);
    }
}

bool Floor::Open() {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) return false;
    wl_registry* registry = wl_display_get_registry(display_);
    wl_registry_add_listener(registry, &RegistryListener, this);
    if (wl_display_roundtrip(display_) < 0 || compositor_ == nullptr || shm_ == nullptr ||
        wmBase_ == nullptr || (shape_.subsurface && subcompositor_ == nullptr) || !MapPictures() ||
        (shape_.subsurface && !MapWindowBuffer()))
        return false;
    wl_registry_destroy(registry);
    surface_ = wl_compositor_create_surface(compositor_);
    xdgSurface_ = wl_proxy_marshal_flags(P(wmBase_), 2, &XdgSurface, 1, 0, nullptr, surface_);
    Listen(xdgSurface_, &SurfaceListener, this);
    toplevel_ = wl_proxy_marshal_flags(P(xdgSurface_), 1, &XdgToplevel, 1, 0, nullptr);
    Listen(toplevel_, &ToplevelListener, this);
    wl_proxy_marshal_flags(P(toplevel_), 2, nullptr, 1, 0, "Icosahedron+Dodecahedron");
    wl_proxy_marshal_flags(P(toplevel_), 3, nullptr, 1, 0, "io.github.polyhedra.Floor");
    if (decorations_ != nullptr) {
        void* decoration = wl_proxy_marshal_flags(P(decorations_), 1, &ToplevelDecoration, 1, 0,
                                                  nullptr, toplevel_);
        wl_proxy_marshal_flags(P(decoration), 1, nullptr, 1, 0, ServerSide);
    }
    // A fixed size, as the program's window has: compositors float such windows.
    const int32_t height = shape_.subsurface ? WindowHeight : Picture::UnscaledHeight;
    for (uint32_t request : {7u, 8u})
        wl_proxy_marshal_flags(P(toplevel_), request, nullptr, 1, 0, Picture::UnscaledWidth,
                               height);
    canvas_ = surface_;
    if (shape_.subsurface) {
        canvas_ = wl_compositor_create_surface(compositor_);
        subsurface_ = wl_subcompositor_get_subsurface(subcompositor_, canvas_, surface_);
        wl_subsurface_set_desync(subsurface_);
        Opaque(compositor_, surface_, height);
    }
    Opaque(compositor_, canvas_, Picture::UnscaledHeight);
    wl_surface_commit(surface_);
    while (!configured_) {
        if (wl_display_dispatch(display_) < 0) return false;
    }
    if (shape_.subsurface) {
        // The window's own pixels, under the sub-surface, once: the program's window paints
        // only at the start.
        wl_surface_attach(surface_, windowBuffer_, 0, 0);
        wl_surface_damage_buffer(surface_, 0, 0, Picture::UnscaledWidth, height);
        wl_surface_commit(surface_);
    }
    return true;
}

bool Floor::MapWindowBuffer() {
    const int32_t bytes = Picture::UnscaledStrideBytes * WindowHeight;
    const int fd = memfd_create("polyhedra-floor-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, bytes) != 0) return false;
    windowMemory_ = mmap(nullptr, std::size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (windowMemory_ == MAP_FAILED) {
        windowMemory_ = nullptr;
        close(fd);
        return false;
    }
    std::memset(windowMemory_, 0xFF, std::size_t(bytes));
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, bytes);
    close(fd);
    windowBuffer_ = wl_shm_pool_create_buffer(pool, 0, Picture::UnscaledWidth, WindowHeight,
                                              Picture::UnscaledStrideBytes, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    return true;
}

bool Floor::MapPictures() {
    const std::size_t slot = (Picture::Bytes({}) + 4095) / 4096 * 4096;
    bytes_ = 2 * slot;
    const int fd = memfd_create("polyhedra-floor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes_)) != 0) return false;
    memory_ = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory_ == MAP_FAILED) {
        memory_ = nullptr;
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(bytes_));
    close(fd);
    for (int i = 0; i < 2; ++i) {
        pictures_[i] = std::make_unique<Picture>(
            PictureScale{}, reinterpret_cast<Pixel*>(static_cast<char*>(memory_) + i * slot));
        buffers_[i] = wl_shm_pool_create_buffer(
            pool, static_cast<int32_t>(i * slot), Picture::UnscaledWidth, Picture::UnscaledHeight,
            Picture::UnscaledStrideBytes, WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(buffers_[i], &BufferListener, this);
    }
    wl_shm_pool_destroy(pool);
    pair_ = std::make_unique<PicturePair>(*pictures_[0], *pictures_[1]);
    return true;
}

bool Floor::Dispatch(int ms) {
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) return false;
    }
    wl_display_flush(display_);
    pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&fd, 1, ms) > 0) {
        if (wl_display_read_events(display_) < 0) return false;
    } else {
        wl_display_cancel_read(display_);
    }
    return wl_display_dispatch_pending(display_) >= 0;
}

void Floor::Show() {
    wl_surface_attach(canvas_, buffers_[pair_->BackIndex()], 0, 0);
    pair_->Damage(damage_);
    if (shape_.hull) {
        PixelBox hull;
        for (const PixelBox& d : damage_) hull = hull.Union(d);
        damage_ = {hull};
    }
    for (const PixelBox& d : damage_)
        wl_surface_damage_buffer(canvas_, d.left, d.top, d.right - d.left, d.bottom - d.top);
    frame_ = wl_surface_frame(canvas_);
    wl_callback_add_listener(frame_, &FrameListener, this);
    wl_surface_commit(canvas_);
    wl_display_flush(display_);
    held_[pair_->BackIndex()] = true;
    pair_->Shown();
}

void Floor::Run() {
    for (;;) {
        if (terminated || closing_) return;
        const timespec pause{0, SleepNanoseconds};
        nanosleep(&pause, nullptr);
        if (!Dispatch(0)) return;
        // As the program: the next picture goes into the buffer the compositor has handed back,
        // once it has shown the last one.
        for (int waited = 0; (held_[pair_->BackIndex()] || frame_ != nullptr) && waited < WaitMs;
             waited += 5) {
            if (!Dispatch(5)) return;
        }
        if (held_[pair_->BackIndex()] || frame_ != nullptr) continue;
        RotateStep(solid_);
        DrawFrame(solid_, pair_->Begin());
        Show();
        if (++shown_ == shape_.pictures) return;
    }
}

Floor::~Floor() {
    if (display_ == nullptr) return;
    for (wl_buffer* b : buffers_)
        if (b != nullptr) wl_buffer_destroy(b);
    if (subsurface_ != nullptr) wl_subsurface_destroy(subsurface_);
    if (canvas_ != nullptr && canvas_ != surface_) wl_surface_destroy(canvas_);
    if (windowBuffer_ != nullptr) wl_buffer_destroy(windowBuffer_);
    if (toplevel_ != nullptr)
        wl_proxy_marshal_flags(P(toplevel_), 0, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (xdgSurface_ != nullptr)
        wl_proxy_marshal_flags(P(xdgSurface_), 0, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (surface_ != nullptr) wl_surface_destroy(surface_);
    wl_display_flush(display_);
    pictures_ = {};
    if (memory_ != nullptr) munmap(memory_, bytes_);
    if (windowMemory_ != nullptr)
        munmap(windowMemory_, std::size_t(Picture::UnscaledStrideBytes) * WindowHeight);
    wl_display_disconnect(display_);
}

}  // namespace

int main(int argc, char** argv) {
    Shape shape;
    bool good = true;
    for (int i = 1; i < argc && good; ++i) {
        if (std::strcmp(argv[i], "--subsurface") == 0) {
            shape.subsurface = true;
        } else if (std::strcmp(argv[i], "--hull") == 0) {
            shape.hull = true;
        } else if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc) {
            shape.pictures = std::atoi(argv[++i]);
            good = shape.pictures >= 1;
        } else {
            good = false;
        }
    }
    if (!good) {
        std::fprintf(stderr,
                     "usage: polyhedra-wayland-floor [--subsurface] [--hull] [--pictures N]\n");
        return 2;
    }
    std::signal(SIGTERM, OnTerminate);
    Floor floor(shape);
    if (!floor.Open()) return Fail("cannot show a window on the Wayland display");
    floor.Run();
    return 0;
}
