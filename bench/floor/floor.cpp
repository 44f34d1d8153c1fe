// polyhedra-floor: the least an X11 program can spend to show the program's pictures at the
// program's cadence. One 640 x 540 window; the render library draws each picture straight into
// a shared-memory segment, and one XShmPutImage shows it. No toolkit, no copies, no threads.
//
//   --box        puts only the box that changed (Picture::TakeChanges), not the whole picture
//   --scale K    a window K times as large (K = 1..4), the pictures drawn at scale K
//
// A measuring tool, not part of the product: bench/measure.sh runs it beside the program.
// Its loop is the program's, step for step: poll one event without waiting, read Escape from
// the keyboard's state, sleep 50 ms, RotateStep, DrawFrame, show. The close request ends it
// after that iteration; Escape ends it at once.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "geometry/rotation.h"
#include "geometry/solid_model.h"
#include "render/frame_renderer.h"
#include "render/picture.h"

namespace {

constexpr int UnscaledWindowWidth = 640, UnscaledWindowHeight = 540;
constexpr const char* Caption = "Icosahedron+Dodecahedron";
constexpr long SleepNanoseconds = 50'000'000;

int Fail(const char* what) {
    std::fprintf(stderr, "polyhedra-floor: %s\n", what);
    return 1;
}

// The picture lives inside the segment, so the image the server reads is the picture itself.
struct SharedPicture {
    XShmSegmentInfo segment{};
    Picture* picture = nullptr;
    XImage* image = nullptr;
};

bool VisualTakesPicture(const Visual* v, int depth) {
    return depth == 24 && v->c_class == TrueColor && v->red_mask == 0xFF0000 &&
           v->green_mask == 0xFF00 && v->blue_mask == 0xFF;
}

bool AttachPicture(Display* d, SharedPicture& s, PictureScale scale) {
    const int screen = DefaultScreen(d);
    if (!XShmQueryExtension(d)) return false;
    s.segment.shmid = shmget(IPC_PRIVATE, Picture::Bytes(scale), IPC_CREAT | 0600);
    if (s.segment.shmid < 0) return false;
    void* base = shmat(s.segment.shmid, nullptr, 0);
    shmctl(s.segment.shmid, IPC_RMID, nullptr);  // freed once both sides have detached
    if (base == reinterpret_cast<void*>(-1)) return false;
    s.segment.shmaddr = static_cast<char*>(base);
    s.segment.readOnly = True;
    s.picture = new Picture(scale, static_cast<Pixel*>(base));
    // XShmPutImage sends data - shmaddr as the offset into the segment.
    char* pixels = static_cast<char*>(base);
    s.image = XShmCreateImage(d, DefaultVisual(d, screen), 24, ZPixmap, pixels, &s.segment,
                              static_cast<unsigned>(scale.Width()),
                              static_cast<unsigned>(scale.Height()));
    if (s.image == nullptr || s.image->bytes_per_line != s.picture->StrideBytes()) return false;
    if (!XShmAttach(d, &s.segment)) return false;
    XSync(d, False);
    return true;
}

void DetachPicture(Display* d, SharedPicture& s) {
    XShmDetach(d, &s.segment);
    XSync(d, False);
    s.image->data = nullptr;  // the pixels belong to the segment
    XDestroyImage(s.image);
    delete s.picture;
    shmdt(s.segment.shmaddr);
}

Window OpenWindow(Display* d, Atom closeRequest, int k) {
    const int screen = DefaultScreen(d);
    const int width = UnscaledWindowWidth * k, height = UnscaledWindowHeight * k;
    const int x = (DisplayWidth(d, screen) - width) / 2;
    const int y = (DisplayHeight(d, screen) - height) / 2;
    const Window w =
        XCreateSimpleWindow(d, RootWindow(d, screen), x > 0 ? x : 0, y > 0 ? y : 0, width, height,
                            0, BlackPixel(d, screen), WhitePixel(d, screen));
    XStoreName(d, w, Caption);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Caption),
                    static_cast<int>(std::strlen(Caption)));
    const long pid = getpid();
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSizeHints size{};
    size.flags = PPosition | PMinSize | PMaxSize;
    size.x = x, size.y = y;
    size.min_width = size.max_width = width;
    size.min_height = size.max_height = height;
    XSetWMNormalHints(d, w, &size);
    Atom protocols[] = {closeRequest};
    XSetWMProtocols(d, w, protocols, 1);
    XSelectInput(d, w, ExposureMask);
    XMapWindow(d, w);
    return w;
}

// The shell's picture cadence, with the same Escape test the program makes.
class Floor {
public:
    Floor(Display* d, SharedPicture& s, int k, bool box) : d_(d), s_(s), box_(box) {
        closeRequest_ = XInternAtom(d, "WM_DELETE_WINDOW", False);
        shmCompletion_ = XShmGetEventBase(d) + ShmCompletion;
        escape_ = XKeysymToKeycode(d, XK_Escape);
        window_ = OpenWindow(d, closeRequest_, k);
        gc_ = XCreateGC(d, window_, 0, nullptr);
    }
    ~Floor() {
        XFreeGC(d_, gc_);
        XDestroyWindow(d_, window_);
    }

    void Run() {
        // The first picture, as soon as the window can show it.
        RotateStep(solid_);
        DrawFrame(solid_, *s_.picture);
        XEvent ev;
        XWindowEvent(d_, window_, ExposureMask, &ev);
        Show(s_.picture->Whole());
        for (;;) {
            const bool closing = PollEvent();
            if (EscapeHeld()) return;
            const timespec pause{0, SleepNanoseconds};
            nanosleep(&pause, nullptr);
            Step();
            if (closing) return;
        }
    }

private:
    // Handles at most one event; true when it was the close request.
    bool PollEvent() {
        if (XPending(d_) == 0) return false;
        XEvent ev;
        XNextEvent(d_, &ev);
        if (ev.type == Expose && ev.xexpose.count == 0) Show(s_.picture->Whole());
        if (ev.type == shmCompletion_) putPending_ = false;
        return ev.type == ClientMessage && static_cast<Atom>(ev.xclient.data.l[0]) == closeRequest_;
    }

    bool EscapeHeld() {
        char keys[32];
        XQueryKeymap(d_, keys);
        return escape_ != 0 && (keys[escape_ / 8] >> (escape_ % 8) & 1) != 0;
    }

    void Step() {
        WaitForServer();  // the server may still be reading the previous picture
        RotateStep(solid_);
        DrawFrame(solid_, *s_.picture);
        Show(box_ ? s_.picture->TakeChanges() : s_.picture->Whole());
    }

    void Show(const PixelBox& b) {
        WaitForServer();
        if (b.Empty()) return;
        XShmPutImage(d_, window_, gc_, s_.image, b.left, b.top, b.left, b.top,
                     static_cast<unsigned>(b.right - b.left),
                     static_cast<unsigned>(b.bottom - b.top), True);
        XFlush(d_);
        putPending_ = true;
    }

    void WaitForServer() {
        if (!putPending_) return;
        XEvent ev;
        XIfEvent(d_, &ev, IsCompletion, reinterpret_cast<XPointer>(&shmCompletion_));
        putPending_ = false;
    }

    static Bool IsCompletion(Display*, XEvent* ev, XPointer type) {
        return ev->type == *reinterpret_cast<int*>(type);
    }

    Display* d_;
    SharedPicture& s_;
    const bool box_;
    Solid solid_;
    Window window_;
    GC gc_;
    Atom closeRequest_;
    int shmCompletion_;
    KeyCode escape_;
    bool putPending_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    bool box = false;
    int k = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--box") == 0) {
            box = true;
        } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc && argv[i + 1][0] >= '1' &&
                   argv[i + 1][0] <= '4' && argv[i + 1][1] == 0) {
            k = argv[++i][0] - '0';
        } else {
            std::fprintf(stderr, "usage: polyhedra-floor [--box] [--scale 1..4]\n");
            return 2;
        }
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return Fail("cannot open the display");
    if (!VisualTakesPicture(DefaultVisual(d, DefaultScreen(d)), DefaultDepth(d, DefaultScreen(d))))
        return Fail("the default visual is not 24-bit 0xRRGGBB true colour");
    SharedPicture shared;
    if (!AttachPicture(d, shared, PictureScale::Of(k).value()))
        return Fail("cannot share a picture with the server (MIT-SHM)");
    {
        Floor floor(d, shared, k, box);
        floor.Run();
    }
    DetachPicture(d, shared);
    XCloseDisplay(d);
    return 0;
}
