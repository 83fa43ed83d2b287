// Online play's connection in the page: the browser's own WebSocket to the
// server that served the page. The page's side (web/page.js) only moves the
// frames' bytes; what they mean is the net host's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hosts/transport.hpp"

namespace quendrafel {

class BrowserTransport final : public Transport {
public:
    // Opens a WebSocket to `url`; "" for the server the page came from.
    explicit BrowserTransport(const std::string& url);
    ~BrowserTransport() override;
    BrowserTransport(const BrowserTransport&) = delete;
    BrowserTransport& operator=(const BrowserTransport&) = delete;

    void send(std::string_view bytes) override;
    std::optional<std::string> take() override;
    bool closed() override;
    std::string closedWhy() override;

private:
    int socket_;  // the page's number for it
};

}  // namespace quendrafel
