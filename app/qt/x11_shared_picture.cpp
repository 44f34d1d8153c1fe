#include "app/qt/x11_shared_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <new>

namespace {

::Display* Dpy(void* d) {
    return static_cast<::Display*>(d);
}

// Xlib reports protocol errors through one process-wide handler; Attach takes it for the
// moment of its own requests and notes only the errors of its own connection.
::Display* watched = nullptr;
bool attachRefused = false;
int NoteAttachError(::Display* dpy, XErrorEvent*) {
    if (dpy == watched) attachRefused = true;
    return 0;
}

// Whether pixels 0x??RRGGBB as this machine stores uint32_t are what a window like `like`
// takes in a 32-bit-per-pixel image.
bool TakesPictureWords(::Display* dpy, Window like, XWindowAttributes& attributes) {
    if (XGetWindowAttributes(dpy, like, &attributes) == 0 || attributes.visual == nullptr)
        return false;
    const Visual& v = *attributes.visual;
    const int native = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    return (attributes.depth == 24 || attributes.depth == 32) && v.red_mask == 0xFF0000 &&
           v.green_mask == 0xFF00 && v.blue_mask == 0xFF && ImageByteOrder(dpy) == native;
}

}  // namespace

std::unique_ptr<SharedPicture> SharedPicture::Make(X11Connection& x11, uint64_t like) {
    std::unique_ptr<SharedPicture> shared(new SharedPicture);
    shared->display_ = x11.Handle();
    if (shared->display_ == nullptr || !XShmQueryExtension(Dpy(shared->display_)) ||
        !shared->Attach(like))
        return nullptr;
    return shared;
}

bool SharedPicture::Attach(uint64_t like) {
    ::Display* dpy = Dpy(display_);
    XWindowAttributes attributes;
    if (!TakesPictureWords(dpy, static_cast<Window>(like), attributes)) return false;
    auto* info = new XShmSegmentInfo{};
    segment_ = info;
    info->shmid = shmget(IPC_PRIVATE, sizeof(Picture), IPC_CREAT | 0600);
    if (info->shmid < 0) return false;
    void* at = shmat(info->shmid, nullptr, 0);
    // Marked for removal at once, the segment goes with the last process detached from it,
    // however this one ends. Linux lets the server attach a segment so marked.
    shmctl(info->shmid, IPC_RMID, nullptr);
    if (at == reinterpret_cast<void*>(-1)) return false;
    info->shmaddr = static_cast<char*>(at);
    info->readOnly = True;
    picture_ = new (at) Picture();

    XImage* image = XShmCreateImage(dpy, attributes.visual, attributes.depth, ZPixmap, nullptr,
                                    info, Picture::kWidth, Picture::kHeight);
    if (image == nullptr) return false;
    image_ = image;
    // Xlib finds the pixels as an offset from the segment's start.
    image->data = reinterpret_cast<char*>(const_cast<Pixel*>(picture_->Data()));
    if (image->bits_per_pixel != 32 || image->bytes_per_line != Picture::kStrideBytes) return false;

    XSync(dpy, False);
    watched = dpy;
    attachRefused = false;
    const auto previous = XSetErrorHandler(NoteAttachError);
    const bool asked = XShmAttach(dpy, info) != 0;
    XSync(dpy, False);
    XSetErrorHandler(previous);
    watched = nullptr;
    if (!asked || attachRefused) return false;
    attached_ = true;
    XGCValues values{};
    values.graphics_exposures = False;
    gc_ = XCreateGC(dpy, static_cast<Window>(like), GCGraphicsExposures, &values);
    return true;
}

SharedPicture::~SharedPicture() {
    ::Display* dpy = Dpy(display_);
    auto* info = static_cast<XShmSegmentInfo*>(segment_);
    if (gc_ != nullptr) XFreeGC(dpy, static_cast<GC>(gc_));
    if (attached_) XShmDetach(dpy, info);
    if (dpy != nullptr) XSync(dpy, False);
    if (auto* image = static_cast<XImage*>(image_)) {
        image->data = nullptr;  // the pixels are not Xlib's to free
        XDestroyImage(image);
    }
    if (picture_ != nullptr) picture_->~Picture();
    if (info != nullptr && info->shmaddr != nullptr) shmdt(info->shmaddr);
    delete info;
}

void SharedPicture::Show(uint64_t window) {
    ::Display* dpy = Dpy(display_);
    lastShown_ = NextRequest(dpy);
    // The completion event guarantees that an answer bearing this request's number comes back,
    // so AwaitRead learns of the end of the read without asking.
    XShmPutImage(dpy, static_cast<Window>(window), static_cast<GC>(gc_),
                 static_cast<XImage*>(image_), 0, 0, 0, 0, Picture::kWidth, Picture::kHeight,
                 True);
    XFlush(dpy);
}

void SharedPicture::AwaitRead() {
    if (lastShown_ == 0) return;
    ::Display* dpy = Dpy(display_);
    // The server reads the pixels while it carries out the put: anything it sent with a later
    // or equal request number means the read is over.
    if (LastKnownRequestProcessed(dpy) < lastShown_) XEventsQueued(dpy, QueuedAfterReading);
    if (LastKnownRequestProcessed(dpy) < lastShown_) XSync(dpy, False);
    lastShown_ = 0;
}
