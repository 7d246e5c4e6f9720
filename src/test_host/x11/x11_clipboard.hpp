// The X clipboard for the test host, so text it puts there can be pasted
// into another program's window: the text is kept here and handed to any
// window that asks for the CLIPBOARD selection, from a thread with its own
// display connection. Reading gives the text last written while it is still
// ours (another owner's text is not fetched).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "framework/desktop.hpp"

namespace velmaris::test_host {

class X11Clipboard final : public framework::Clipboard {
public:
    // Nothing when no X display can be opened.
    static std::shared_ptr<X11Clipboard> open();
    ~X11Clipboard() override;
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    core::Status write_text(const std::string& text) override;
    core::Result<std::string> read_text() override;

private:
    struct Connection;
    explicit X11Clipboard(std::unique_ptr<Connection> connection);
    void serve();
    void wake();

    std::unique_ptr<Connection> connection_;
    std::mutex lock_;
    std::string text_;
    bool owned_ = false;
    bool claim_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velmaris::test_host
