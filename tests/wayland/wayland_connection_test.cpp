// The program's own objects on a Wayland connection against a small compositor of the test's
// own (libwayland's server side, on a thread of its own): the scale the canvas takes from what
// the compositor says, and what remains when a global goes away.
#include "app/qt/wayland_connection.h"

#include <fractional-scale-v1-client-protocol.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <viewporter-client-protocol.h>
#include <wayland-client.h>
#include <wayland-server.h>
#include <xdg-output-unstable-v1-client-protocol.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Serves as the destroy request of each interface below that has one. Destroying the resource also
// runs the destructor it was registered with, which is how a fractional scale object leaves
// `scales_`.
void DestroyRequest(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}

// The events sent (their numbers in the protocols; the server's side of their code is not
// generated): wp_fractional_scale_v1.preferred_scale, zxdg_output_v1's logical_size, done and
// name.
constexpr uint32_t PreferredScale = 0;
// An event's number is its place among the interface's events, from 0, so these must match the
// protocol's order; a wrong one would send another event with the wrong arguments.
constexpr uint32_t LogicalSize = 1, Done = 2, Name = 3;

// The requests of each interface the program uses, in the protocols' order.
struct SurfaceRequests {
    // libwayland uses a request's number as an index into such a table, so the members must keep
    // the protocol's order. A table may stop early only while the client sends none of the later
    // requests: here a surface can be destroyed, but not attached to or committed.
    void (*destroy)(wl_client*, wl_resource*);
};
struct CompositorRequests {
    void (*createSurface)(wl_client*, wl_resource*, uint32_t);
};
struct ViewporterRequests {
    void (*destroy)(wl_client*, wl_resource*);
};
struct FractionalScaleRequests {
    void (*destroy)(wl_client*, wl_resource*);
};
struct FractionalManagerRequests {
    void (*destroy)(wl_client*, wl_resource*);
    void (*getFractionalScale)(wl_client*, wl_resource*, uint32_t, wl_resource*);
};
struct OutputManagerRequests {
    void (*destroy)(wl_client*, wl_resource*);
    void (*getXdgOutput)(wl_client*, wl_resource*, uint32_t, wl_resource*);
};
struct XdgOutputRequests {
    void (*destroy)(wl_client*, wl_resource*);
};

// A compositor with one output named OUT: 1920 x 1536 device pixels, 1280 x 1024 logical
// (scale 1.5), a viewporter and a fractional-scale manager. Its globals can be taken away, and
// the fractional scale objects it made be sent a preferred scale.
class Compositor {
public:
    // Everything is set up before the thread starts, so none of these calls needs a lock. One end
    // of the socket pair goes to the server's client object, the other waits in `clientFd_` for
    // the test to connect with; no socket name or running desktop is involved.
    Compositor() {
        display_ = wl_display_create();
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        wl_client_create(display_, fds[0]);
        clientFd_ = fds[1];
        compositor_ = wl_global_create(display_, &wl_compositor_interface, 4, this, BindCompositor);
        output_ = wl_global_create(display_, &wl_output_interface, 2, this, BindOutput);
        // Version 2 is the first in which an xdg_output sends its name, which is how the client
        // learns that this output is OUT; wl_output itself has a name only from version 4.
        outputManager_ = wl_global_create(display_, &zxdg_output_manager_v1_interface, 2, this,
                                          BindOutputManager);
        viewporter_ = wl_global_create(display_, &wp_viewporter_interface, 1, this, BindViewporter);
        fractional_ = wl_global_create(display_, &wp_fractional_scale_manager_v1_interface, 1, this,
                                       BindFractional);
        thread_ = std::thread([this] { Run(); });
    }
    // The thread is joined before the display is touched, since libwayland's server objects are
    // not to be used from two threads at once. Destroying the clients still runs the destructors
    // that erase from `scales_`, which is alive until this body ends.
    ~Compositor() {
        stop_ = true;
        thread_.join();
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
    }

    int ClientFd() const { return clientFd_; }

    // On the compositor's thread, soon.
    void Do(std::function<void()> task) {
        const std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Takes a pointer to member, so that the global is looked up on the compositor's thread. The
    // member is not cleared afterwards, so each global may be removed only once.
    void Remove(wl_global* Compositor::*global) {
        Do([this, global] { wl_global_destroy(this->*global); });
    }
    // The numerator is in 120ths: 150 means 1.25. Only the scale objects that exist when the task
    // runs are told; with none, nothing is sent.
    void Prefer(uint32_t numerator) {
        Do([this, numerator] {
            for (wl_resource* r : scales_) wl_resource_post_event(r, PreferredScale, numerator);
        });
    }

    // Public so that tests can name them to Remove.
    wl_global* viewporter_ = nullptr;
    wl_global* fractional_ = nullptr;
    wl_global* output_ = nullptr;

private:
    void Run() {
        wl_event_loop* loop = wl_display_get_event_loop(display_);
        while (!stop_) {
            // Waits at most 5 ms for requests, which bounds how long a queued task or the stop
            // flag goes unnoticed.
            wl_event_loop_dispatch(loop, 5);
            std::vector<std::function<void()>> tasks;
            {
                // The queue is only swapped out under the lock and its tasks run after it is
                // released, so a slow task does not hold up Do, and a task could itself call Do.
                const std::lock_guard<std::mutex> lock(mutex_);
                tasks.swap(tasks_);
            }
            for (auto& task : tasks) task();
            // Posted events sit in a buffer until flushed; doing it last sends the answers to
            // requests and the events of tasks in the same pass.
            wl_display_flush_clients(display_);
        }
    }

    static Compositor& Of(void* data) { return *static_cast<Compositor*>(data); }

    static void BindCompositor(wl_client* client, void* data, uint32_t version, uint32_t id) {
        // Static, because libwayland keeps the pointer to the table and not a copy; the same holds
        // for the other tables.
        static const CompositorRequests requests = {[](wl_client* c, wl_resource* r, uint32_t id) {
            static const SurfaceRequests surface = {DestroyRequest};
            wl_resource* s =
                wl_resource_create(c, &wl_surface_interface, wl_resource_get_version(r), id);
            wl_resource_set_implementation(s, &surface, nullptr, nullptr);
        }};
        wl_resource* r =
            wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(r, &requests, data, nullptr);
    }
    static void BindOutput(wl_client* client, void*, uint32_t version, uint32_t id) {
        wl_resource* r =
            wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
        // No table is needed: wl_output has no requests before version 3.
        wl_resource_set_implementation(r, nullptr, nullptr, nullptr);
        wl_output_send_geometry(r, 0, 0, 0, 0, WL_OUTPUT_SUBPIXEL_UNKNOWN, "", "",
                                WL_OUTPUT_TRANSFORM_NORMAL);
        wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT, 1920, 1536, 60000);
        // The whole-number scale is deliberately not the true 1.5, so a client that took it would
        // fail the tests.
        wl_output_send_scale(r, 2);
        wl_output_send_done(r);
    }
    static void BindOutputManager(wl_client* client, void* data, uint32_t version, uint32_t id) {
        static const OutputManagerRequests requests = {
            DestroyRequest, [](wl_client* c, wl_resource* r, uint32_t id, wl_resource*) {
                static const XdgOutputRequests output = {DestroyRequest};
                wl_resource* o = wl_resource_create(c, &zxdg_output_v1_interface,
                                                    wl_resource_get_version(r), id);
                wl_resource_set_implementation(o, &output, nullptr, nullptr);
                // 1920 / 1280 and 1536 / 1024 are both 1.5, the scale expected when none is
                // preferred. Done comes last, as it closes the batch.
                wl_resource_post_event(o, LogicalSize, 1280, 1024);
                wl_resource_post_event(o, Name, "OUT");
                wl_resource_post_event(o, Done);
            }};
        wl_resource* r = wl_resource_create(client, &zxdg_output_manager_v1_interface,
                                            static_cast<int>(version), id);
        wl_resource_set_implementation(r, &requests, data, nullptr);
    }
    static void BindViewporter(wl_client* client, void* data, uint32_t version, uint32_t id) {
        static const ViewporterRequests requests = {DestroyRequest};
        wl_resource* r =
            wl_resource_create(client, &wp_viewporter_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(r, &requests, data, nullptr);
    }
    static void BindFractional(wl_client* client, void* data, uint32_t version, uint32_t id) {
        static const FractionalManagerRequests requests = {
            DestroyRequest, [](wl_client* c, wl_resource* r, uint32_t id, wl_resource*) {
                static const FractionalScaleRequests scale = {DestroyRequest};
                wl_resource* s = wl_resource_create(c, &wp_fractional_scale_v1_interface,
                                                    wl_resource_get_version(r), id);
                Compositor& self = Of(wl_resource_get_user_data(r));
                // The destructor runs both on the client's destroy request and when the client
                // goes away, so Prefer never posts to a dead resource.
                wl_resource_set_implementation(s, &scale, &self, [](wl_resource* gone) {
                    auto& all = Of(wl_resource_get_user_data(gone)).scales_;
                    std::erase(all, gone);
                });
                self.scales_.push_back(s);
            }};
        wl_resource* r = wl_resource_create(client, &wp_fractional_scale_manager_v1_interface,
                                            static_cast<int>(version), id);
        wl_resource_set_implementation(r, &requests, data, nullptr);
    }

    wl_display* display_ = nullptr;
    int clientFd_ = -1;
    wl_global* compositor_ = nullptr;
    wl_global* outputManager_ = nullptr;
    std::vector<wl_resource*> scales_;  // the compositor thread's
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
    // Set by the test's thread and read by the compositor's.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class WaylandConnectionTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test's body but not TearDown, which therefore checks for
    // null.
    void SetUp() override {
        display_ = wl_display_connect_to_fd(compositor_.ClientFd());
        ASSERT_NE(display_, nullptr);
        ASSERT_TRUE(connection_.Open(display_));
        ASSERT_NE(connection_.Compositor(), nullptr);
        surface_ =
            wl_compositor_create_surface(static_cast<wl_compositor*>(connection_.Compositor()));
    }
    void TearDown() override {
        connection_.Unwatch();
        if (surface_ != nullptr) wl_surface_destroy(surface_);
        // The surface and the connection's objects go before the display they belong to.
        connection_.Close();
        if (display_ != nullptr) wl_display_disconnect(display_);
    }

    // The canvas's scale once the compositor's answers have come in: until it is `expected`,
    // for up to 2 s.
    std::optional<double> ScaleBecomes(std::optional<double> expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::optional<double> scale = connection_.ScaleOf(surface_, "OUT");
        // On a timeout the last reading is returned, so the caller's comparison reports the actual
        // scale.
        while (scale != expected && std::chrono::steady_clock::now() < deadline) {
            connection_.AwaitEvents(20);
            scale = connection_.ScaleOf(surface_, "OUT");
        }
        return scale;
    }

    Compositor compositor_;
    wl_display* display_ = nullptr;
    WaylandConnection connection_;
    wl_surface* surface_ = nullptr;
};

TEST_F(WaylandConnectionTest, ThePreferredScaleFirstElseTheOutputs) {
    EXPECT_NE(connection_.Viewporter(), nullptr);
    // None preferred yet: the output's mode against its logical size.
    EXPECT_EQ(ScaleBecomes(1.5), 1.5);
    // With no preferred scale and no output of that name, there is nothing to take a scale from.
    EXPECT_EQ(connection_.ScaleOf(surface_, "ANOTHER"), std::nullopt);
    compositor_.Prefer(150);
    EXPECT_EQ(ScaleBecomes(1.25), 1.25);
    compositor_.Prefer(240);
    EXPECT_EQ(ScaleBecomes(2.0), 2.0);
}

TEST_F(WaylandConnectionTest, APreferredScaleOutOfRangeIsNone) {
    ASSERT_EQ(ScaleBecomes(1.5), 1.5);
    // Each round first restores 1.25, so that 1.5 must come from the bad value being dropped and
    // not from the round before. The values stand for scales of 0, about 0.008, 1000 and some 35.8
    // million.
    for (const uint32_t bad : {0u, 1u, 120u * 1000u, 0xffffffffu}) {
        compositor_.Prefer(150);
        ASSERT_EQ(ScaleBecomes(1.25), 1.25);
        compositor_.Prefer(bad);
        EXPECT_EQ(ScaleBecomes(1.5), 1.5) << "preferred " << bad << " / 120";
    }
}

// Takes the sources away in order of preference: without the manager the scale falls from 1.25 to
// the output's 1.5, and without the output to none.
TEST_F(WaylandConnectionTest, GlobalsThatGoAwayAreForgotten) {
    compositor_.Prefer(150);
    ASSERT_EQ(ScaleBecomes(1.25), 1.25);
    compositor_.Remove(&Compositor::fractional_);
    EXPECT_EQ(ScaleBecomes(1.5), 1.5);
    compositor_.Remove(&Compositor::output_);
    EXPECT_EQ(ScaleBecomes(std::nullopt), std::nullopt);
    compositor_.Remove(&Compositor::viewporter_);
    // The viewporter does not affect the scale, so its going is polled for separately.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (connection_.Viewporter() != nullptr && std::chrono::steady_clock::now() < deadline)
        connection_.AwaitEvents(20);
    EXPECT_EQ(connection_.Viewporter(), nullptr);
    // And the connection still works.
    wl_display_roundtrip(display_);
    EXPECT_EQ(wl_display_get_error(display_), 0);
}

}  // namespace
