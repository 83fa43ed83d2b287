/*
 * Turns a request's target into a file under the site's root, or into nothing, and names a content
 * type by extension. siteFile() decodes the target before it checks the parts, so an escaped dot
 * or slash is judged as the plain one. The file system then resolves links, and the result is
 * compared with the root, which must therefore come in canonical form.
 */
#include "server/site.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <system_error>
#include <utility>

namespace quendrafel::server {

namespace fs = std::filesystem;

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes once: %2E gives 2 * 16 + 14 = 46, a dot, while %252E stays as %2E. A plus sign is left
// alone.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be there: in "a%4" the sign is at 1, and 1 + 2 reaches the size, 3.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Compares whole parts, so /srv/site2 is not within /srv/site although the text begins alike.
bool within(const fs::path& root, const fs::path& file) {
    return std::mismatch(root.begin(), root.end(), file.begin(), file.end()).first == root.end();
}

}  // namespace

std::optional<fs::path> siteFile(const fs::path& root, std::string_view target) {
    target = target.substr(0, target.find_first_of("?#"));
    const auto decoded = percentDecoded(target);
    // The length 2 is given because the second sign is a NUL, which would otherwise end the
    // literal.
    if (!decoded || decoded->empty() || decoded->front() != '/' ||
        decoded->find_first_of(std::string_view("\\\0", 2)) != std::string::npos) {
        return std::nullopt;
    }
    fs::path relative;
    std::size_t start = 1;
    while (start <= decoded->size()) {
        // The last part has no slash after it; min() turns npos into the end of the text.
        const std::size_t slash = std::min(decoded->find('/', start), decoded->size());
        const std::string_view part = std::string_view(*decoded).substr(start, slash - start);
        if (part == "..") {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            relative /= fs::path(std::string(part));
        }
        start = slash + 1;
    }
    if (decoded->back() == '/') {
        relative /= "index.html";
    }
    std::error_code error;
    fs::path file = fs::canonical(root / relative, error);
    if (error || !within(root, file)) {
        return std::nullopt;
    }
    if (fs::is_directory(file, error)) {
        // For /docs without its slash. Checked against the root again, since index.html may itself
        // be a link.
        file = fs::canonical(file / "index.html", error);
        if (error || !within(root, file)) {
            return std::nullopt;
        }
    }
    if (!fs::is_regular_file(file, error)) {
        return std::nullopt;
    }
    return file;
}

std::string_view mimeType(const fs::path& file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".md", "text/markdown; charset=utf-8"},
        {".zip", "application/zip"},
        {".map", "application/json"},
    }};
    // Only the last extension counts, and its case matters: app.js.map is found as .map, while
    // .PNG falls through to the default.
    const std::string extension = file.extension().string();
    for (const auto& [known, type] : kTypes) {
        if (extension == known) {
            return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace quendrafel::server
