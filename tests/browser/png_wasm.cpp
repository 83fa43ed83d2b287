// The maker's PNG reading for the WebAssembly build of the tests, which has
// no libpng: Emscripten's own stb_image decodes the golden pictures. Writing
// PNG files (a golden picture's first version, a failing picture for a look)
// is left to the native build.
#include <fstream>
#include <iterator>
#include <string>

#include "tools/maker/png_writer.hpp"

extern "C" {
// From Emscripten's libstb_image.
unsigned char* stbi_load_from_memory(const unsigned char* buffer, int length, int* width, int* height, int* channels,
                                     int wanted_channels);
void stbi_image_free(void* pixels);
}

namespace quendrafel::maker {

Bitmap readPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* grey = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &width, &height, &channels, 1);
    if (grey == nullptr) {
        return Bitmap{};
    }
    Bitmap picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = grey[i] > 127 ? 1 : 0;
    }
    stbi_image_free(grey);
    return picture;
}

std::string writePng(const std::string& path, const Bitmap& /*picture*/) {
    return "cannot write " + path + ": the WebAssembly build of the tests writes no PNG files";
}

}  // namespace quendrafel::maker
