// The game in its window, as main starts it, with pads that the test plugs in
// and presses through SDL's virtual joysticks. Commands come on standard
// input, one a line, while the game runs:
//
//   attach NAME controller|joystick   plugs in a pad (a joystick: no mapping,
//                                     2 axes, 4 buttons, 1 hat)
//   detach NAME                       unplugs it
//   press NAME BUTTON                 presses and lets go: a controller's
//                                     button by SDL's name (a, back, dpleft,
//                                     start, ...), a joystick's by its number
//   hat NAME up|down|left|right       a joystick's hat, pressed and let go
//   axis NAME AXIS VALUE              moves an axis (a controller's by SDL's
//                                     name: leftx, lefty) and leaves it there
//   push NAME AXIS VALUE              the same from the middle: centres the
//                                     axis a while first
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "flow/flow.hpp"
#include "hosts/sdl_host.hpp"
#include "services/current_host.hpp"
#include "services/program_end.hpp"
#include "tests/support/virtual_pad.hpp"

namespace {

// Longer than the game's longest stretch without a look at its events, so
// that no press falls between two looks.
constexpr auto kHold = std::chrono::milliseconds(250);

struct Pad {
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;
    bool controller = false;
};

int deviceIndexOf(SDL_JoystickID id) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            return i;
        }
    }
    return -1;
}

void complain(const std::string& line, const char* why) {
    std::fprintf(stderr, "pad_game: %s: %s (%s)\n", line.c_str(), why, SDL_GetError());
}

void attach(std::map<std::string, Pad>& pads, const std::string& name, bool controller) {
    const int index = quendrafel::testing::attachVirtualPad(name.c_str(), controller);
    Pad pad;
    pad.controller = controller;
    pad.joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (pad.joystick == nullptr) {
        complain(name, "cannot attach");
        return;
    }
    pad.id = SDL_JoystickInstanceID(pad.joystick);
    pads[name] = pad;
}

void run(const std::string& line, std::map<std::string, Pad>& pads) {
    std::istringstream words(line);
    std::string command;
    std::string name;
    std::string what;
    words >> command >> name >> what;
    if (command == "attach") {
        attach(pads, name, what == "controller");
        return;
    }
    const auto found = pads.find(name);
    if (found == pads.end()) {
        complain(line, "no such pad");
        return;
    }
    Pad& pad = found->second;
    if (command == "detach") {
        SDL_JoystickClose(pad.joystick);
        SDL_JoystickDetachVirtual(deviceIndexOf(pad.id));
        pads.erase(found);
    } else if (command == "press") {
        const int button = pad.controller ? SDL_GameControllerGetButtonFromString(what.c_str()) : std::stoi(what);
        SDL_JoystickSetVirtualButton(pad.joystick, button, 1);
        std::this_thread::sleep_for(kHold);
        SDL_JoystickSetVirtualButton(pad.joystick, button, 0);
    } else if (command == "hat") {
        const std::map<std::string, Uint8> directions = {
            {"up", SDL_HAT_UP}, {"down", SDL_HAT_DOWN}, {"left", SDL_HAT_LEFT}, {"right", SDL_HAT_RIGHT}};
        SDL_JoystickSetVirtualHat(pad.joystick, 0, directions.at(what));
        std::this_thread::sleep_for(kHold);
        SDL_JoystickSetVirtualHat(pad.joystick, 0, SDL_HAT_CENTERED);
    } else if (command == "axis" || command == "push") {
        int value = 0;
        words >> value;
        const int axis = pad.controller ? SDL_GameControllerGetAxisFromString(what.c_str()) : std::stoi(what);
        if (command == "push") {
            SDL_JoystickSetVirtualAxis(pad.joystick, axis, 0);
            std::this_thread::sleep_for(kHold);
        }
        SDL_JoystickSetVirtualAxis(pad.joystick, axis, static_cast<Sint16>(value));
    } else {
        complain(line, "unknown command");
    }
}

// SDL's joystick calls lock SDL's joystick state, so this thread may make
// them while the game's thread reads the pads.
void readCommands() {
    std::map<std::string, Pad> pads;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty()) {
            run(line, pads);
        }
    }
}

}  // namespace

int main() {
    try {
        quendrafel::SdlHost host;
        quendrafel::useHost(host);
        std::thread(readCommands).detach();
        quendrafel::runGame();
    } catch (const quendrafel::ProgramEnd& end) {
        if (!end.report.empty()) {
            std::fprintf(stderr, "%s\n", end.report.c_str());
        }
        return end.exitStatus;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pad_game: %s\n", failure.what());
        return 1;
    }
}
