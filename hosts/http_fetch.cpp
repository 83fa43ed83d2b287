/*
 * Fetches one HTTP or HTTPS resource through Boost.Beast and blocks the caller until the outcome
 * is known. Each step's completion handler starts the next: look up the host, connect, shake hands
 * if secure, send the request, read the header, read the body. The handlers run on the calling
 * thread and share the stream, buffer, parser and result of one object. A step that fails records
 * its outcome and starts nothing more, which lets the run end.
 */
#include "hosts/http_fetch.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
// GCC 12 warns of an optional in Beast's response parser that is always set
// before it is read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/beast/http.hpp>
#pragma GCC diagnostic pop
#include <boost/beast/ssl.hpp>
#include <optional>
#include <type_traits>

namespace quendrafel {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Serves for one run. Secure is a template argument because the plain and the TLS stream are
// different types, while their steps are the same.
template <bool Secure>
class Fetch {
public:
    using Stream = std::conditional_t<Secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

    Fetch(net::ServerUrl server, std::string target, std::size_t most_body_bytes, std::chrono::milliseconds limit)
        : server_(std::move(server)), target_(std::move(target)), mostBodyBytes_(most_body_bytes), limit_(limit) {
        if constexpr (Secure) {
            tls_.set_default_verify_paths();
            tls_.set_verify_mode(asio::ssl::verify_peer);
        }
        // Made only now, hence the optional: an OpenSSL stream takes its verify mode from the
        // context when it is created, so one made before the lines above would not check the
        // server's certificate.
        stream_.emplace(makeStream());
        parser_.body_limit(most_body_bytes);
    }

    HttpFetched run() {
        // Set once and not renewed, so connecting, handshake, sending and reading share this limit
        // instead of getting one each.
        beast::get_lowest_layer(*stream_).expires_after(limit_);
        resolver_.async_resolve(
            server_.host, server_.port,
            [this](beast::error_code failure, const tcp::resolver::results_type& addresses) {
                if (failure) {
                    unreachable("cannot find the server " + server_.host + ": " + failure.message());
                    return;
                }
                connect(addresses);
            });
        // Returns once no step is pending. The handlers hold a bare `this`, so the object must
        // stay alive and in place until then.
        io_.run();
        return fetched_;
    }

private:
    Stream makeStream() {
        if constexpr (Secure) {
            return Stream(io_, tls_);
        } else {
            return Stream(io_);
        }
    }

    void unreachable(const std::string& why) {
        fetched_.outcome = HttpFetched::Outcome::kUnreachable;
        fetched_.why = why;
    }

    void connect(const tcp::resolver::results_type& addresses) {
        beast::get_lowest_layer(*stream_).async_connect(
            addresses, [this](beast::error_code failure, const tcp::endpoint&) {
                if (failure) {
                    unreachable("cannot reach the server " + server_.host + ": " + failure.message());
                    return;
                }
                if constexpr (Secure) {
                    // The server's name for its certificate, and the check of it.
                    SSL_set_tlsext_host_name(stream_->native_handle(), server_.host.c_str());
                    // verify_peer alone would accept a valid certificate made out to another host;
                    // this also requires the certificate to name ours. It must be set before the
                    // handshake, which calls it.
                    stream_->set_verify_callback(asio::ssl::host_name_verification(server_.host));
                    stream_->async_handshake(asio::ssl::stream_base::client, [this](beast::error_code tls_failure) {
                        if (tls_failure) {
                            unreachable("no secure connection to " + server_.host + ": " + tls_failure.message());
                            return;
                        }
                        ask();
                    });
                } else {
                    ask();
                }
            });
    }

    void ask() {
        // The Host header leaves out the scheme's usual port and puts an IPv6 address, known by
        // its colons, in brackets: host ::1 with port 8080 gives [::1]:8080.
        const bool usual_port = server_.port == (Secure ? "443" : "80");
        const std::string host = server_.host.find(':') != std::string::npos ? "[" + server_.host + "]" : server_.host;
        request_ = {http::verb::get, target_, 11};
        request_.set(http::field::host, usual_port ? host : host + ":" + server_.port);
        request_.set(http::field::user_agent, "quendrafel");
        request_.set(http::field::connection, "close");
        http::async_write(*stream_, request_, [this](beast::error_code failure, std::size_t) {
            if (failure) {
                unreachable("the server " + server_.host + " broke the connection: " + failure.message());
                return;
            }
            // The stated length is judged before any of the body is read; the
            // parser's own bound keeps an answer of no stated length short.
            http::async_read_header(*stream_, buffer_, parser_, [this](beast::error_code header_failure, std::size_t) {
                if (header_failure) {
                    answered(header_failure);
                    return;
                }
                // A length equal to the cap passes: with a cap of 1000, 1000 goes on and 1001 is
                // refused, with the parser's own error so that both checks end in kTooLarge.
                if (const auto length = parser_.content_length(); length && *length > mostBodyBytes_) {
                    answered(http::error::body_limit);
                    return;
                }
                // Goes on with the same buffer and parser, because the header read may already
                // have taken the first bytes of the body into buffer_.
                http::async_read(*stream_, buffer_, parser_,
                                 [this](beast::error_code read_failure, std::size_t) { answered(read_failure); });
            });
        });
    }

    void answered(beast::error_code failure) {
        if (!failure) {
            fetched_.outcome = HttpFetched::Outcome::kAnswered;
            fetched_.status = parser_.get().result_int();
            fetched_.body = std::move(parser_.get().body());
            return;
        }
        // Asked first: body_limit belongs to the same error category as the parse errors below and
        // would otherwise pass for a broken answer.
        if (failure == http::error::body_limit) {
            fetched_.outcome = HttpFetched::Outcome::kTooLarge;
            fetched_.why = "its answer is larger than the game takes";
        } else if (failure == beast::error::timeout) {
            unreachable("the server " + server_.host + " did not answer in time");
        } else if (failure.category() == http::make_error_code(http::error::bad_version).category() &&
                   failure != http::error::end_of_stream && failure != http::error::partial_message) {
            // What the parser could not read as HTTP. end_of_stream and partial_message share its
            // category but mean that the connection ended early, so they count as unreachable.
            fetched_.outcome = HttpFetched::Outcome::kBroken;
            fetched_.why = "its answer is no HTTP (" + failure.message() + ")";
        } else {
            unreachable("the server " + server_.host + " broke the connection: " + failure.message());
        }
    }

    net::ServerUrl server_;
    std::string target_;
    std::size_t mostBodyBytes_;
    std::chrono::milliseconds limit_;
    // Declared before the resolver and the stream, which use it: members are destroyed in reverse
    // order, so it outlives both.
    asio::io_context io_;
    asio::ssl::context tls_{asio::ssl::context::tls_client};
    tcp::resolver resolver_{io_};
    std::optional<Stream> stream_;
    beast::flat_buffer buffer_;
    http::request<http::empty_body> request_;
    http::response_parser<http::string_body> parser_;
    HttpFetched fetched_;
};

}  // namespace

HttpFetched fetchOverHttp(const net::ServerUrl& server, const std::string& target, std::size_t most_body_bytes,
                          std::chrono::milliseconds time_limit) {
    if (server.secure) {
        return Fetch<true>(server, target, most_body_bytes, time_limit).run();
    }
    return Fetch<false>(server, target, most_body_bytes, time_limit).run();
}

}  // namespace quendrafel
