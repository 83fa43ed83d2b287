// The one host the services run on, chosen by main (or a test) before the
// game starts.
#pragma once

#include "services/host.hpp"

namespace quendrafel {

// Makes `host` the machine under the services and forgets any waiting keys.
void useHost(Host& host);
bool hasHost();
// Inline: the clock and the keys ask for it several times a frame.
namespace detail {
extern Host* current_host;
}
inline Host& host() { return *detail::current_host; }

// Shows the screen if it changed since it was last shown. Called whenever the
// game starts to wait, so what it drew is on screen for the whole wait.
void showScreen();

// Moves newly arrived key presses into the key queue; a closed window ends the
// program here.
void collectHostInput();

}  // namespace quendrafel
