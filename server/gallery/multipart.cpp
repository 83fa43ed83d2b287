/*
 * Cuts a form body into named values by jumping from one delimiter to the next. The boundary is
 * read from the content type and each part's name from its Content-Disposition header, both
 * through the same parameter lookup; the value is what lies between the blank line and the next
 * delimiter. Parsing is all or nothing: one malformed part discards the fields already gathered.
 */
#include "server/gallery/multipart.hpp"

#include <algorithm>
#include <cctype>

namespace quendrafel::server::gallery {
namespace {

std::string lowered(std::string_view text) {
    std::string low(text);
    // The unsigned char matters, since std::tolower is undefined for negative values. The length
    // stays the same, so offsets found in the lowered text also fit the original.
    std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
    return low;
}

// The value of `key=` in a header's parameters, quoted or not.
std::optional<std::string> parameter(std::string_view header, std::string_view key) {
    const std::string low = lowered(header);
    std::size_t at = 0;
    while ((at = low.find(key, at)) != std::string::npos) {
        // The key must begin a parameter: in `filename="a"; name="set"` the first `name` follows
        // an `e` and is passed over, so the result is `set`.
        const bool starts = at == 0 || low[at - 1] == ';' || low[at - 1] == ' ';
        at += key.size();
        if (!starts || at >= low.size() || low[at] != '=') {
            continue;
        }
        ++at;
        if (at < header.size() && header[at] == '"') {
            const std::size_t end = header.find('"', at + 1);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            return std::string(header.substr(at + 1, end - at - 1));
        }
        const std::size_t end = std::min(header.find(';', at), header.size());
        return std::string(header.substr(at, end - at));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::map<std::string, std::string>> formFields(std::string_view content_type, std::string_view body,
                                                             std::size_t most_fields) {
    if (lowered(content_type).rfind("multipart/form-data", 0) != 0) {
        return std::nullopt;
    }
    const auto boundary = parameter(content_type, "boundary");
    // An empty boundary would leave a bare `--` as the delimiter.
    if (!boundary || boundary->empty() || boundary->size() > 200) {
        return std::nullopt;
    }
    const std::string delimiter = "--" + *boundary;
    std::map<std::string, std::string> fields;
    std::size_t at = body.find(delimiter);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    for (;;) {
        at += delimiter.size();
        if (body.substr(at, 2) == "--") {
            return fields;  // the closing delimiter
        }
        if (body.substr(at, 2) != "\r\n") {
            return std::nullopt;
        }
        at += 2;
        const std::size_t headers_end = body.find("\r\n\r\n", at);
        if (headers_end == std::string_view::npos) {
            return std::nullopt;
        }
        std::optional<std::string> name;
        for (std::size_t line = at; line < headers_end;) {
            const std::size_t stop = std::min(body.find("\r\n", line), headers_end);
            const std::string_view header = body.substr(line, stop - line);
            if (lowered(header).rfind("content-disposition:", 0) == 0) {
                name = parameter(header, "name");
            }
            line = stop + 2;
        }
        const std::size_t content = headers_end + 4;
        // The line break before a delimiter belongs to the delimiter, so it stays out of the
        // value.
        const std::size_t next = body.find("\r\n" + delimiter, content);
        // The count is tested before the insert: with a limit of 16, the seventeenth part refuses
        // the form.
        if (!name || next == std::string_view::npos || fields.size() == most_fields ||
            !fields.emplace(*name, std::string(body.substr(content, next - content))).second) {
            return std::nullopt;
        }
        at = next + 2;
    }
}

}  // namespace quendrafel::server::gallery
