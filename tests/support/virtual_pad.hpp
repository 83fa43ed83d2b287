// SDL's virtual pads, as the pad tests plug them in: a game controller that
// SDL maps itself, or a plain joystick (two axes, four buttons, one hat)
// that it has no mapping for.
#pragma once

#include <SDL.h>

namespace quendrafel::testing {

// Attaches the pad; its device index, or below 0 with SDL_GetError saying why.
inline int attachVirtualPad(const char* name, bool controller) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = controller ? SDL_CONTROLLER_AXIS_MAX : 2;
    desc.nbuttons = controller ? SDL_CONTROLLER_BUTTON_MAX : 4;
    desc.nhats = controller ? 0 : 1;
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}

}  // namespace quendrafel::testing
