/*
 * Keeps the pointer to the host in use and carries pictures out to it and keys in from it. useHost
 * has to come first, because host() dereferences that pointer.
 */
#include "services/current_host.hpp"

#include "services/keyboard.hpp"
#include "services/program_end.hpp"
#include "services/screen.hpp"

namespace quendrafel {

Host* detail::current_host = nullptr;

Host::~Host() {
    // A host that was already replaced leaves its successor in place.
    if (detail::current_host == this) {
        detail::current_host = nullptr;
    }
}

void useHost(Host& host) {
    detail::current_host = &host;
    clearKeyQueue();
    // Marks every row changed, so the new host's first showScreen gets the full picture.
    screen.markChanged(0, kScreenHeight - 1);
}

bool hasHost() { return detail::current_host != nullptr; }

void showScreen() {
    if (!screen.changed()) {
        return;
    }
    host().present(Picture{screen.bits.data(), screen.firstChangedRow, screen.lastChangedRow, screen.changedBands});
    screen.markShown();
}

void collectHostInput() {
    host().collectKeys(keyQueue());
    if (host().quitRequested()) {
        endProgram(EndReason::Closed);
    }
}

}  // namespace quendrafel
