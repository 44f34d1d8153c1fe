#include "app/qt/x11_present.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>

namespace {

// How long a put's completion may take before the pixels are changed anyway.
constexpr int32_t ReadTimeoutMs = 1000;

::Display* Dpy(void* d) {
    return static_cast<::Display*>(d);
}

// Xlib reports protocol errors through one process-wide handler; Checked takes it for the
// moment of its own requests and notes only the errors of its own connection.
::Display* watched = nullptr;
bool refused = false;
int NoteError(::Display* dpy, XErrorEvent*) {
    if (dpy == watched) refused = true;
    return 0;
}

// Runs `requests` and waits for the server to carry them out; false if it refused any.
template <typename Requests>
bool Checked(::Display* dpy, Requests requests) {
    XSync(dpy, False);
    watched = dpy;
    refused = false;
    const auto previous = XSetErrorHandler(NoteError);
    requests();
    XSync(dpy, False);
    XSetErrorHandler(previous);
    watched = nullptr;
    return !refused;
}

// Whether pixels 0x??RRGGBB as this machine stores uint32_t are what `window` takes in a
// 32-bit-per-pixel image.
bool TakesPictureWords(::Display* dpy, Window window, XWindowAttributes& attributes) {
    if (XGetWindowAttributes(dpy, window, &attributes) == 0 || attributes.visual == nullptr)
        return false;
    const Visual& v = *attributes.visual;
    const int native = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    return v.c_class == TrueColor && (attributes.depth == 24 || attributes.depth == 32) &&
           v.red_mask == 0xFF0000 && v.green_mask == 0xFF00 && v.blue_mask == 0xFF &&
           ImageByteOrder(dpy) == native;
}

}  // namespace

std::unique_ptr<X11Present> X11Present::Make(X11Connection& x11, uint64_t parent, int32_t x,
                                             int32_t y, PictureScale scale) {
    std::unique_ptr<X11Present> present(new X11Present(x11));
    present->display_ = x11.Handle();
    if (present->display_ == nullptr) return nullptr;
    int shapeEvent = 0, shapeError = 0;
    if (!XShmQueryExtension(Dpy(present->display_)) ||
        !XShapeQueryExtension(Dpy(present->display_), &shapeEvent, &shapeError) ||
        !present->Attach(parent, x, y, scale))
        return nullptr;
    X11Present* self = present.get();
    x11.Watch([self](const void* event) { self->Take(event); });
    return present;
}

bool X11Present::Attach(uint64_t parent, int32_t x, int32_t y, PictureScale scale) {
    ::Display* dpy = Dpy(display_);
    XWindowAttributes attributes;
    if (!TakesPictureWords(dpy, static_cast<Window>(parent), attributes)) return false;
    auto* info = new XShmSegmentInfo{};
    segment_ = info;
    info->shmid = shmget(IPC_PRIVATE, Picture::Bytes(scale), IPC_CREAT | 0600);
    if (info->shmid < 0) return false;
    void* at = shmat(info->shmid, nullptr, 0);
    // Marked for removal at once, the segment goes with the last process detached from it,
    // however this one ends. Linux lets the server attach a segment so marked.
    shmctl(info->shmid, IPC_RMID, nullptr);
    if (at == reinterpret_cast<void*>(-1)) return false;
    info->shmaddr = static_cast<char*>(at);
    info->readOnly = True;
    // The pixels in the segment, the picture's state beside them in this process.
    picture_ = new Picture(scale, static_cast<Pixel*>(at));
    if (Clipped(scale)) clip_ = new XRectangle[TileDamage::MostBoxes(scale)];

    XImage* image = XShmCreateImage(dpy, attributes.visual, attributes.depth, ZPixmap, nullptr,
                                    info, static_cast<unsigned>(scale.Width()),
                                    static_cast<unsigned>(scale.Height()));
    if (image == nullptr) return false;
    image_ = image;
    // Xlib finds the pixels as an offset from the segment's start: they are all of it.
    image->data = info->shmaddr;
    if (image->bits_per_pixel != 32 || image->bytes_per_line != picture_->StrideBytes())
        return false;
    if (!Checked(dpy, [&] { XShmAttach(dpy, info); })) return false;
    attached_ = true;
    completionType_ = XShmGetEventBase(dpy) + ShmCompletion;

    XSetWindowAttributes set{};
    set.background_pixmap = None;
    set.border_pixel = 0;
    set.event_mask = ExposureMask;
    set.colormap = attributes.colormap;
    Window child = 0;
    const bool made = Checked(dpy, [&] {
        child = XCreateWindow(
            dpy, static_cast<Window>(parent), x, y, static_cast<unsigned>(scale.Width()),
            static_cast<unsigned>(scale.Height()), 0, attributes.depth, InputOutput,
            attributes.visual, CWBackPixmap | CWBorderPixel | CWEventMask | CWColormap, &set);
        // An empty input shape: the window takes no pointer event, so none of its own.
        XShapeCombineRectangles(dpy, child, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        XMapWindow(dpy, child);
    });
    window_ = child;
    if (!made || child == 0) return false;
    XGCValues values{};
    values.graphics_exposures = False;
    gc_ = XCreateGC(dpy, child, GCGraphicsExposures, &values);
    return gc_ != nullptr;
}

X11Present::~X11Present() {
    ::Display* dpy = Dpy(display_);
    auto* info = static_cast<XShmSegmentInfo*>(segment_);
    if (dpy != nullptr) {
        x11_.Watch(nullptr);
        // Errors here (a parent already gone took the child with it) change nothing.
        Checked(dpy, [&] {
            if (gc_ != nullptr) XFreeGC(dpy, static_cast<GC>(gc_));
            if (window_ != 0) XDestroyWindow(dpy, static_cast<Window>(window_));
            if (attached_) XShmDetach(dpy, info);
        });
    }
    if (auto* image = static_cast<XImage*>(image_)) {
        image->data = nullptr;  // the pixels are not Xlib's to free
        XDestroyImage(image);
    }
    delete picture_;
    delete[] static_cast<XRectangle*>(clip_);
    if (info != nullptr && info->shmaddr != nullptr) shmdt(info->shmaddr);
    delete info;
}

bool X11Present::Clipped(PictureScale scale) {
    return Picture::Bytes(scale) >= 2 * Picture::Bytes({});
}

void X11Present::Show(const PixelBox& box) {
    if (box.Empty()) return;
    if (clip_ != nullptr) {
        screen_.Damage(*picture_, damage_);
        // YX-banded, which spares the server sorting them.
        auto* clip = static_cast<XRectangle*>(clip_);
        int count = 0;
        for (const PixelBox& d : damage_) {
            clip[count++] = {static_cast<short>(d.left), static_cast<short>(d.top),
                             static_cast<unsigned short>(d.right - d.left),
                             static_cast<unsigned short>(d.bottom - d.top)};
        }
        XSetClipRectangles(Dpy(display_), static_cast<GC>(gc_), 0, 0, clip, count, YXBanded);
        screen_.Shown();
    }
    Put(box);
}

void X11Present::Put(const PixelBox& box) {
    ::Display* dpy = Dpy(display_);
    XShmPutImage(dpy, static_cast<Window>(window_), static_cast<GC>(gc_),
                 static_cast<XImage*>(image_), box.left, box.top, box.left, box.top,
                 static_cast<unsigned>(box.right - box.left),
                 static_cast<unsigned>(box.bottom - box.top), True);
    reading_ = true;
    XFlush(dpy);
}

void X11Present::AwaitRead() {
    while (reading_) {
        if (!x11_.AwaitEvents(ReadTimeoutMs)) reading_ = false;
    }
}

void X11Present::Take(const void* event) {
    const auto& ev = *static_cast<const XEvent*>(event);
    if (ev.type == completionType_ &&
        reinterpret_cast<const XShmCompletionEvent&>(ev).drawable == window_) {
        reading_ = false;
    } else if (ev.type == Expose && ev.xexpose.window == window_ && ev.xexpose.count == 0) {
        // The window has lost its contents: all of the current picture again.
        XSetClipMask(Dpy(display_), static_cast<GC>(gc_), None);
        Put(picture_->Whole());
        screen_.Forget();
    }
}
