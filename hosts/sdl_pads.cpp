// The window's gamepads: SDL's game controllers, and joysticks that SDL has
// no mapping for, opened and closed as they come and go, their inputs turned
// into keys through the pad map.
#include "hosts/sdl_pads.hpp"

#include <optional>
#include <string>
#include <utility>

namespace quendrafel {

namespace {

std::optional<PadInput> padInputOf(std::uint8_t controller_button) {
    switch (controller_button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return PadInput::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return PadInput::Down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return PadInput::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return PadInput::Right;
        case SDL_CONTROLLER_BUTTON_START:
            return PadInput::Start;
        case SDL_CONTROLLER_BUTTON_BACK:
            return PadInput::Back;
        case SDL_CONTROLLER_BUTTON_A:
            return PadInput::A;
        case SDL_CONTROLLER_BUTTON_B:
            return PadInput::B;
        case SDL_CONTROLLER_BUTTON_X:
            return PadInput::X;
        case SDL_CONTROLLER_BUTTON_Y:
            return PadInput::Y;
        default:
            return std::nullopt;
    }
}

// A plain joystick's first buttons stand for A, B, X and Y.
constexpr PadInput kJoystickButtons[] = {PadInput::A, PadInput::B, PadInput::X, PadInput::Y};

float axisShare(std::int16_t value) { return static_cast<float>(value) / 32767.0F; }

// What stays the same when a pad is plugged in again; two pads of one kind
// without serial numbers look alike, and take the players in turn.
std::string identityOf(SDL_Joystick* joystick) {
    char guid[40] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick), guid, sizeof guid);
    const char* serial = SDL_JoystickGetSerial(joystick);
    return std::string(guid) + "/" + (serial != nullptr ? serial : "");
}

}  // namespace

SdlHost::OpenPad* SdlHost::padOf(int id) {
    for (OpenPad& pad : openPads_->pads) {
        if (pad.id == id) {
            return &pad;
        }
    }
    return nullptr;
}

void SdlHost::closePad(const OpenPad& pad) {
    if (pad.controller != nullptr) {
        SDL_GameControllerClose(pad.controller);
    } else if (pad.joystick != nullptr) {
        SDL_JoystickClose(pad.joystick);
    }
}

void SdlHost::openPad(int device_index) {
    OpenPad pad;
    if (SDL_IsGameController(device_index)) {
        pad.controller = SDL_GameControllerOpen(device_index);
        pad.joystick = pad.controller != nullptr ? SDL_GameControllerGetJoystick(pad.controller) : nullptr;
    } else {
        pad.joystick = SDL_JoystickOpen(device_index);
    }
    if (pad.joystick == nullptr) {
        SDL_ClearError();
        return;  // gone again already
    }
    pad.id = SDL_JoystickInstanceID(pad.joystick);
    if (padOf(pad.id) != nullptr) {
        closePad(pad);  // SDL counts every open; the pad stays open once
        return;
    }
    openPads_->pads.push_back(pad);
    pads_.connect(pad.id, identityOf(pad.joystick));
}

void SdlHost::closePadById(int id) {
    std::vector<OpenPad>& open = openPads_->pads;
    for (auto it = open.begin(); it != open.end(); ++it) {
        if (it->id == id) {
            closePad(*it);
            open.erase(it);
            pads_.disconnect(id);
            return;
        }
    }
}

void SdlHost::queuePadKey(std::optional<KeyPress> key) {
    if (key) {
        queueKey(*key);
    }
}

void SdlHost::handlePadEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_JOYDEVICEADDED:
            openPad(event.jdevice.which);
            return;
        case SDL_JOYDEVICEREMOVED:
            closePadById(event.jdevice.which);
            return;
        default:
            break;
    }
    // SDL reports a controller's inputs twice, as a controller and as the
    // joystick under it: a controller is read as one, a joystick as the other.
    const int id = event.type == SDL_CONTROLLERBUTTONDOWN || event.type == SDL_CONTROLLERAXISMOTION
                       ? event.cbutton.which
                       : event.jbutton.which;
    OpenPad* pad = padOf(id);
    if (pad == nullptr) {
        return;
    }
    const bool controller = pad->controller != nullptr;
    switch (event.type) {
        case SDL_CONTROLLERBUTTONDOWN:
            if (const auto input = padInputOf(event.cbutton.button)) {
                queuePadKey(pads_.keyForPress(id, *input));
            }
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                queuePadKey(pads_.stickMovedX(id, axisShare(event.caxis.value)));
            } else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
                queuePadKey(pads_.stickMovedY(id, axisShare(event.caxis.value)));
            }
            break;
        case SDL_JOYBUTTONDOWN:
            if (!controller && event.jbutton.button < std::size(kJoystickButtons)) {
                queuePadKey(pads_.keyForPress(id, kJoystickButtons[event.jbutton.button]));
            }
            break;
        case SDL_JOYAXISMOTION:
            if (!controller && event.jaxis.axis == 0) {
                queuePadKey(pads_.stickMovedX(id, axisShare(event.jaxis.value)));
            } else if (!controller && event.jaxis.axis == 1) {
                queuePadKey(pads_.stickMovedY(id, axisShare(event.jaxis.value)));
            }
            break;
        case SDL_JOYHATMOTION:
            if (!controller && event.jhat.hat == 0) {
                // Each direction the hat newly points to is a press.
                const std::uint8_t added = event.jhat.value & ~pad->hat;
                pad->hat = event.jhat.value;
                const std::pair<std::uint8_t, PadInput> directions[] = {{SDL_HAT_UP, PadInput::Up},
                                                                        {SDL_HAT_DOWN, PadInput::Down},
                                                                        {SDL_HAT_LEFT, PadInput::Left},
                                                                        {SDL_HAT_RIGHT, PadInput::Right}};
                for (const auto& [bit, input] : directions) {
                    if ((added & bit) != 0) {
                        queuePadKey(pads_.keyForPress(id, input));
                    }
                }
            }
            break;
        default:
            break;
    }
}

}  // namespace quendrafel
