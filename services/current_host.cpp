#include "services/current_host.hpp"

#include "services/keyboard.hpp"
#include "services/program_end.hpp"
#include "services/screen.hpp"

namespace quendrafel {

namespace {

Host* current_host = nullptr;

}  // namespace

Host::~Host() {
    if (current_host == this) {
        current_host = nullptr;
    }
}

void useHost(Host& host) {
    current_host = &host;
    clearKeyQueue();
    screen.markChanged(0, kScreenHeight - 1);
}

bool hasHost() { return current_host != nullptr; }

Host& host() { return *current_host; }

void showScreen() {
    if (!screen.changed()) {
        return;
    }
    host().present(Picture{screen.bits.data(), screen.firstChangedRow, screen.lastChangedRow});
    screen.markShown();
}

void collectHostInput() {
    host().collectKeys(keyQueue());
    if (host().quitRequested()) {
        endProgram(EndReason::Closed);
    }
}

}  // namespace quendrafel
