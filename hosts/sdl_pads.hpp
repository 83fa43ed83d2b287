// The pads that the window has open, for the window's own files (SDL's types
// stay out of sdl_host.hpp).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "hosts/sdl_host.hpp"

namespace quendrafel {

struct SdlHost::OpenPad {
    int id = -1;
    SDL_GameController* controller = nullptr;  // none: a joystick without a mapping
    SDL_Joystick* joystick = nullptr;
    std::uint8_t hat = SDL_HAT_CENTERED;
};

struct SdlHost::OpenPads {
    std::vector<OpenPad> pads;
};

}  // namespace quendrafel
