#include "app/qt/wayland_present.h"

#include <sys/mman.h>
#include <unistd.h>
#include <viewporter-client-protocol.h>
#include <wayland-client.h>

#include <chrono>

namespace {

// Each picture's pixels start on a page of their own.
constexpr std::size_t Page = 4096;

void OnRelease(void* data, wl_buffer* buffer) {
    static_cast<WaylandPresent*>(data)->Released(buffer);
}
const wl_buffer_listener BufferListener = {OnRelease};

void OnFrameDone(void* data, wl_callback*, uint32_t) {
    static_cast<WaylandPresent*>(data)->FrameDone();
}
const wl_callback_listener FrameListener = {OnFrameDone};

// A file of `bytes` in memory only, for the compositor to map; -1 when there is none.
int SharedFile(std::size_t bytes) {
    const int fd = memfd_create("polyhedra-canvas", MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool WaylandPresent::Fits(const WaylandConnection& connection, const SurfacePlace& place,
                          PictureScale scale) {
    const int32_t k = place.bufferScale;
    const bool shown =
        k == 0 ? connection.Viewporter() != nullptr && place.width > 0 && place.height > 0
               : k >= 1 && int64_t{place.width} * k == scale.Width() &&
                     int64_t{place.height} * k == scale.Height();
    return shown && connection.Compositor() != nullptr &&
           connection.CompositorVersion() >= WaylandConnection::DamageBufferVersion &&
           connection.Subcompositor() != nullptr && connection.Shm() != nullptr;
}

std::unique_ptr<WaylandPresent> WaylandPresent::Make(WaylandConnection& connection, void* parent,
                                                     const SurfacePlace& place,
                                                     PictureScale scale) {
    if (parent == nullptr || !Fits(connection, place, scale)) return nullptr;
    std::unique_ptr<WaylandPresent> present(new WaylandPresent(connection, place, scale));
    if (!present->MapPictures() || !present->Attach(parent)) return nullptr;
    return present;
}

bool WaylandPresent::Reshape(const SurfacePlace& place, PictureScale scale) {
    if (!Fits(connection_, place, scale)) return false;
    const SurfacePlace oldPlace = place_;
    const PictureScale oldScale = scale_;
    // The buffers on the screen are kept; ones made since and never shown are not.
    Retired shown{{buffers_[0].buffer, buffers_[1].buffer}, memory_, bytes_};
    if (retired_.memory != nullptr) {
        DropPictures();
        shown = retired_;
    } else {
        for (Buffer& b : buffers_) b.picture.reset();
    }
    retired_ = {};
    buffers_ = {};
    pair_.reset();
    memory_ = nullptr;
    bytes_ = 0;
    place_ = place;
    scale_ = scale;
    if (!MapPictures()) {
        // As it was, with the pictures of the old shape (blank: drawn whole next time).
        place_ = oldPlace;
        scale_ = oldScale;
        if (!MapPictures()) return false;
    }
    retired_ = shown;
    SetShape();
    connection_.Flush();
    return true;
}

bool WaylandPresent::MapPictures() {
    const std::size_t slot = (Picture::Bytes(scale_) + Page - 1) / Page * Page;
    bytes_ = slot * buffers_.size();
    const int fd = SharedFile(bytes_);
    if (fd < 0) return false;
    void* at = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) {
        close(fd);
        return false;
    }
    memory_ = at;
    auto* pool = wl_shm_create_pool(static_cast<wl_shm*>(connection_.Shm()), fd,
                                    static_cast<int32_t>(bytes_));
    // The request holds a copy of the descriptor; the compositor maps its own.
    close(fd);
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        Buffer& b = buffers_[i];
        const std::size_t offset = i * slot;
        b.picture = std::make_unique<Picture>(
            scale_, reinterpret_cast<Pixel*>(static_cast<char*>(memory_) + offset));
        auto* buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(offset),
                                                 b.picture->Width(), b.picture->Height(),
                                                 b.picture->StrideBytes(), WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(buffer, &BufferListener, this);
        b.buffer = buffer;
    }
    // The buffers keep the pool's memory for themselves.
    wl_shm_pool_destroy(pool);
    pair_ = std::make_unique<PicturePair>(*buffers_[0].picture, *buffers_[1].picture);
    return true;
}

bool WaylandPresent::Attach(void* parent) {
    auto* compositor = static_cast<wl_compositor*>(connection_.Compositor());
    auto* surface = wl_compositor_create_surface(compositor);
    surface_ = surface;
    auto* subsurface =
        wl_subcompositor_get_subsurface(static_cast<wl_subcompositor*>(connection_.Subcompositor()),
                                        surface, static_cast<wl_surface*>(parent));
    subsurface_ = subsurface;
    wl_subsurface_set_desync(subsurface);
    // An empty input region: the window's surface takes the pointer over the canvas.
    auto* none = wl_compositor_create_region(compositor);
    wl_surface_set_input_region(surface, none);
    wl_region_destroy(none);
    SetShape();
    // Nothing is committed yet: the surface's first buffer is the first picture, so that the
    // canvas shows no picture but that one (none of the white it would start with elsewhere)
    // from the window's first frame on.
    connection_.Flush();
    return connection_.Service();
}

void WaylandPresent::SetShape() {
    auto* surface = static_cast<wl_surface*>(surface_);
    // Placed (and stacked above the window's own pixels) with the window's next commit, which
    // Qt makes when it paints the canvas widget again.
    wl_subsurface_set_position(static_cast<wl_subsurface*>(subsurface_), place_.x, place_.y);
    if (place_.bufferScale == 0) {
        if (viewport_ == nullptr)
            viewport_ = wp_viewporter_get_viewport(
                static_cast<wp_viewporter*>(connection_.Viewporter()), surface);
        wp_viewport_set_destination(static_cast<wp_viewport*>(viewport_), place_.width,
                                    place_.height);
        wl_surface_set_buffer_scale(surface, 1);
    } else {
        // -1 x -1: the buffer's own size again, at the buffer scale.
        if (viewport_ != nullptr)
            wp_viewport_set_destination(static_cast<wp_viewport*>(viewport_), -1, -1);
        wl_surface_set_buffer_scale(surface, place_.bufferScale);
    }
    auto* opaque =
        wl_compositor_create_region(static_cast<wl_compositor*>(connection_.Compositor()));
    wl_region_add(opaque, 0, 0, place_.width, place_.height);
    wl_surface_set_opaque_region(surface, opaque);
    wl_region_destroy(opaque);
}

void WaylandPresent::DropPictures() {
    Retired current{{buffers_[0].buffer, buffers_[1].buffer}, memory_, bytes_};
    for (Buffer& b : buffers_) b.picture.reset();
    Drop(current);
}

void WaylandPresent::Drop(Retired& retired) {
    for (void* b : retired.buffers) {
        if (b != nullptr) wl_buffer_destroy(static_cast<wl_buffer*>(b));
    }
    // The compositor keeps its own mapping for as long as it needs one.
    if (retired.memory != nullptr) munmap(retired.memory, retired.bytes);
    retired = {};
}

WaylandPresent::~WaylandPresent() {
    if (frame_ != nullptr) wl_callback_destroy(static_cast<wl_callback*>(frame_));
    if (viewport_ != nullptr) wp_viewport_destroy(static_cast<wp_viewport*>(viewport_));
    if (subsurface_ != nullptr) wl_subsurface_destroy(static_cast<wl_subsurface*>(subsurface_));
    if (surface_ != nullptr) wl_surface_destroy(static_cast<wl_surface*>(surface_));
    Drop(retired_);
    DropPictures();
    connection_.Flush();
}

Picture* WaylandPresent::Back() {
    connection_.Service();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ReleaseTimeoutMs);
    Buffer& back = buffers_[pair_->BackIndex()];
    while (back.held) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Nothing more within the time, or a failed connection: the picture is left out.
        if (left.count() <= 0 || !connection_.AwaitEvents(static_cast<int32_t>(left.count())))
            break;
    }
    if (back.held) return nullptr;
    return &pair_->Begin();
}

void WaylandPresent::Show() {
    connection_.Service();
    if (frame_ != nullptr) return;
    Buffer& b = buffers_[pair_->BackIndex()];
    pair_->Damage(damage_);
    if (damage_.empty()) return;
    auto* surface = static_cast<wl_surface*>(surface_);
    wl_surface_attach(surface, static_cast<wl_buffer*>(b.buffer), 0, 0);
    // A box for each band of rows the lines cross, not the one box round them all: the
    // compositor repaints what it is told of, and the lines leave most of their box as it was.
    for (const PixelBox& d : damage_)
        wl_surface_damage_buffer(surface, d.left, d.top, d.right - d.left, d.bottom - d.top);
    // A frame callback with every other picture only: where the compositor answers it apart
    // from the buffer's release (weston: the release at the commit, the callback at its
    // repaint), each answer wakes Qt's two event threads and through them the main thread
    // (bench/README.md).
    if (asksFrame_) {
        auto* frame = wl_surface_frame(surface);
        wl_callback_add_listener(frame, &FrameListener, this);
        frame_ = frame;
    }
    asksFrame_ = !asksFrame_;
    wl_surface_commit(surface);
    // The old shape's buffers, replaced on the screen by this commit.
    Drop(retired_);
    connection_.Flush();
    b.held = true;
    pair_->Shown();
}

void WaylandPresent::Released(const void* buffer) {
    for (Buffer& b : buffers_) {
        if (b.buffer == buffer) b.held = false;
    }
}

void WaylandPresent::FrameDone() {
    wl_callback_destroy(static_cast<wl_callback*>(frame_));
    frame_ = nullptr;
}
