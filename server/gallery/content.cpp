/*
 * Turns a set's kept files into the bytes and names the gallery stores. contentHash joins the
 * files into one string for sha256Hex, and storedZip writes them as an uncompressed archive. Both
 * take the files in the order given, so callers must pass the same order to get the same result.
 */
#include "server/gallery/content.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "tools/maker/zip_reader.hpp"

namespace quendrafel::server::gallery {
namespace {

// Lowest byte first, as zip wants it: 0x04034b50 in 4 bytes comes out as 50 4b 03 04, which begins
// with "PK".
void put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

std::string contentHash(const std::vector<KeptFile>& files) {
    std::string all;
    for (const auto& file : files) {
        // The size and the zero bytes mark where each part ends. Without them path "a" with bytes
        // "bc" would hash like path "ab" with bytes "c".
        all += file.path + '\0' + std::to_string(file.bytes.size()) + '\0' + file.bytes;
    }
    return sha256Hex(all);
}

std::string storedZip(const std::vector<KeptFile>& files) {
    constexpr std::uint32_t kDosDate = (1 << 5) | 1;  // 1980-01-01
    std::string zip;
    std::string directory;
    for (const auto& file : files) {
        const std::uint32_t crc = maker::crc32(file.bytes);
        const auto size = static_cast<std::uint32_t>(file.bytes.size());
        const auto name_bytes = static_cast<std::uint32_t>(file.path.size());
        // Taken before the local header is written, since the directory entry must point at that
        // header's first byte.
        const auto offset = static_cast<std::uint32_t>(zip.size());
        put(zip, 0x04034b50, 4);
        put(zip, 10, 2);  // version needed
        put(zip, 0, 2);   // flags
        put(zip, 0, 2);   // stored
        put(zip, 0, 2);
        put(zip, kDosDate, 2);
        put(zip, crc, 4);
        put(zip, size, 4);
        put(zip, size, 4);
        put(zip, name_bytes, 2);
        put(zip, 0, 2);
        zip += file.path;
        zip += file.bytes;
        // The matching directory entry grows in a string of its own, because the directory follows
        // all the files.
        put(directory, 0x02014b50, 4);
        put(directory, 10, 2);
        put(directory, 10, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, kDosDate, 2);
        put(directory, crc, 4);
        put(directory, size, 4);
        put(directory, size, 4);
        put(directory, name_bytes, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 2);
        put(directory, 0, 4);
        put(directory, offset, 4);
        directory += file.path;
    }
    // The end record needs the place where the directory starts, so it is read before the
    // directory is appended.
    const auto directory_at = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    put(zip, 0x06054b50, 4);
    put(zip, 0, 2);
    put(zip, 0, 2);
    put(zip, static_cast<std::uint32_t>(files.size()), 2);
    put(zip, static_cast<std::uint32_t>(files.size()), 2);
    put(zip, static_cast<std::uint32_t>(directory.size()), 4);
    put(zip, directory_at, 4);
    put(zip, 0, 2);
    return zip;
}

}  // namespace quendrafel::server::gallery
