/*
 * Owns the X CLIPBOARD selection for text the host writes and answers paste requests from a
 * background thread with its own display connection. open() builds the Connection (display, a 1x1
 * window, interned atoms, an eventfd), and the constructor starts serve(). write_text() and the
 * destructor only set flags under lock_ and poke the eventfd. While the thread runs, serve() alone
 * uses the display: it takes ownership when claim_ is set and answers SelectionRequest events with
 * a copy of text_.
 */
#include "test_host/x11/x11_clipboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
// Xlib's Status macro would hide the core's type of that name.
#undef Status

#include <array>
#include <cstdint>

namespace velmaris::test_host {

// Holds the X resources; destroying it closes the eventfd and then the display, and closing the
// display also frees the window created on it.
struct X11Clipboard::Connection {
    Display* display = nullptr;
    Window window = None;
    Atom clipboard = None, targets = None, utf8 = None, text = None;
    int wake_fd = -1;

    ~Connection() {
        if (wake_fd >= 0) ::close(wake_fd);
        if (display) XCloseDisplay(display);
    }
};

std::shared_ptr<X11Clipboard> X11Clipboard::open() {
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (!connection->display) return nullptr;
    Display* d = connection->display;
    // The window is never mapped; it serves only as the selection owner and as the window that
    // receives SelectionClear and SelectionRequest events.
    connection->window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    connection->clipboard = XInternAtom(d, "CLIPBOARD", False);
    connection->targets = XInternAtom(d, "TARGETS", False);
    connection->utf8 = XInternAtom(d, "UTF8_STRING", False);
    connection->text = XInternAtom(d, "TEXT", False);
    // Non-blocking, so the drain read in serve() returns at once instead of waiting when the
    // counter is zero.
    connection->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Returning here frees the Connection, which closes the display opened above.
    if (connection->wake_fd < 0) return nullptr;
    XFlush(d);
    return std::shared_ptr<X11Clipboard>(new X11Clipboard(std::move(connection)));
}

X11Clipboard::X11Clipboard(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {
    // The thread starts only after connection_ is set, because serve() reads it immediately.
    thread_ = std::thread([this] { serve(); });
}

X11Clipboard::~X11Clipboard() {
    {
        std::lock_guard guard(lock_);
        // stopping_ is set under the lock before the wake, so serve() sees it on its next pass
        // even if it was blocked in poll.
        stopping_ = true;
    }
    wake();
    thread_.join();
}

void X11Clipboard::wake() {
    // Adds one to the eventfd counter, which makes it readable so serve()'s poll returns early;
    // several wakes before one drain count as a single wake.
    const std::uint64_t one = 1;
    (void)!::write(connection_->wake_fd, &one, sizeof one);
}

core::Status X11Clipboard::write_text(const std::string& text) {
    {
        std::lock_guard guard(lock_);
        text_ = text;
        // Only records the request, because ownership is taken on the clipboard thread; owned_ can
        // still be false when this returns.
        claim_ = true;
    }
    wake();
    return core::ok();
}

core::Result<std::string> X11Clipboard::read_text() {
    std::lock_guard guard(lock_);
    // Text counts as ours while a claim is pending or held. After another client takes the
    // selection (SelectionClear), an empty string is returned, and that client's text is not
    // fetched.
    if (!owned_ && !claim_) return std::string();
    return text_;
}

// Runs on the clipboard's thread: takes the selection when asked and answers
// the windows that request it.
void X11Clipboard::serve() {
    Connection& c = *connection_;
    Display* d = c.display;
    // Waits on both the X connection's socket and the eventfd.
    std::array<pollfd, 2> waits{pollfd{ConnectionNumber(d), POLLIN, 0}, pollfd{c.wake_fd, POLLIN, 0}};
    for (;;) {
        {
            std::lock_guard guard(lock_);
            if (stopping_) return;
            if (claim_) {
                XSetSelectionOwner(d, c.clipboard, c.window, CurrentTime);
                // Ownership is read back with XGetSelectionOwner because the claim may not take
                // effect, for example when another client claims at the same moment.
                owned_ = XGetSelectionOwner(d, c.clipboard) == c.window;
                claim_ = false;
                XFlush(d);
            }
        }
        // XPending also counts events that Xlib has already read into its queue; polling the
        // socket alone would miss those.
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == SelectionClear) {
                std::lock_guard guard(lock_);
                owned_ = false;
                continue;
            }
            if (event.type != SelectionRequest) continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // A request with no property gets its answer stored under the target atom itself.
            reply.xselection.property = request.property == None ? request.target : request.property;
            std::string text;
            {
                std::lock_guard guard(lock_);
                text = text_;
            }
            // A TARGETS request gets the list of four atoms in format 32. UTF8_STRING, STRING and
            // TEXT get the text bytes, typed STRING only for a STRING request and UTF8_STRING
            // otherwise. Any other target is refused with property None.
            if (request.target == c.targets) {
                const Atom offered[] = {c.targets, c.utf8, XA_STRING, c.text};
                XChangeProperty(d, request.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 4);
            } else if (request.target == c.utf8 || request.target == XA_STRING || request.target == c.text) {
                XChangeProperty(d, request.requestor, reply.xselection.property,
                                request.target == XA_STRING ? XA_STRING : c.utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
            } else {
                reply.xselection.property = None;
            }
            // The SelectionNotify tells the requestor that the property is ready or, with None,
            // that the request was refused.
            XSendEvent(d, request.requestor, False, NoEventMask, &reply);
            XFlush(d);
        }
        for (auto& wait : waits) wait.revents = 0;
        // Wakes at least once a second even without events, then drains the eventfd so the next
        // poll blocks again; the top of the loop then checks stopping_ and claim_.
        if (::poll(waits.data(), waits.size(), 1000) > 0 && (waits[1].revents & POLLIN)) {
            std::uint64_t count = 0;
            (void)!::read(c.wake_fd, &count, sizeof count);
        }
    }
}

}  // namespace velmaris::test_host
