// The test host's windows: the headless windows, made to carry pages so that
// the application hands its bridge over (the web server then serves that
// bridge to the browser).
#pragma once

#include <functional>
#include <memory>

#include "framework/bridge.hpp"
#include "framework/headless/windows.hpp"

namespace velmaris::test_host {

class PageWindows final : public framework::WindowManager, public framework::PageHost {
public:
    using BridgeReady = std::function<void(std::shared_ptr<framework::Bridge>)>;
    PageWindows(std::shared_ptr<framework::WindowManager> inner, BridgeReady on_bridge)
        : inner_(std::move(inner)), on_bridge_(std::move(on_bridge)) {}

    std::shared_ptr<framework::Window> get(const std::string& label) const override { return inner_->get(label); }
    core::Result<std::shared_ptr<framework::Window>> create(const framework::WindowConfig& config) override {
        return inner_->create(config);
    }
    std::vector<std::string> labels() const override { return inner_->labels(); }
    void connect_events(framework::EventBus& bus) override { inner_->connect_events(bus); }
    void connect_bridge(std::shared_ptr<framework::Bridge> bridge) override { on_bridge_(std::move(bridge)); }

private:
    std::shared_ptr<framework::WindowManager> inner_;
    BridgeReady on_bridge_;
};

}  // namespace velmaris::test_host
