/*
 * Turns what pads do into key presses. Pads keeps a Stick for each handle and leaves the question
 * of who plays to PadSlots, so a stick's movement becomes a direction first, then a player number,
 * then a key from padKey's table. Player 0 takes the same path and comes out as no key. Pads wait
 * only while both slots are connected, a rule that connect and disconnect uphold together.
 */
#include "hosts/pad_map.hpp"

#include <algorithm>
#include <cmath>

namespace quendrafel {

std::optional<KeyPress> padKey(int player, PadInput input) {
    for (const PadMapping& mapping : kPadMapping) {
        if (mapping.input == input) {
            if (player == 1) {
                return mapping.player1;
            }
            if (player == 2) {
                return mapping.player2;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- Stick

int Stick::sideAfter(int side, float value) {
    // A side is entered at 0.5 but kept down to 0.35: from the left (-1), a value of -0.4 gives
    // 0.4 and stays, -0.3 gives 0.3 and returns to 0. A jump from the left to 0.6 gives -0.6,
    // falls through and becomes 1 at once.
    if (side != 0 && value * static_cast<float>(side) > kReleaseAt) {
        return side;  // still out on that side
    }
    if (value >= kPressAt) {
        return 1;
    }
    if (value <= -kPressAt) {
        return -1;
    }
    return 0;
}

std::optional<PadInput> Stick::moveX(float x) {
    const int before = sideX_;
    sideX_ = sideAfter(sideX_, x);
    // Coming back to the centre is remembered but gives no press.
    if (sideX_ == before || sideX_ == 0) {
        return std::nullopt;
    }
    return sideX_ < 0 ? PadInput::Left : PadInput::Right;
}

std::optional<PadInput> Stick::moveY(float y) {
    const int before = sideY_;
    sideY_ = sideAfter(sideY_, y);
    if (sideY_ == before || sideY_ == 0) {
        return std::nullopt;
    }
    return sideY_ < 0 ? PadInput::Up : PadInput::Down;
}

std::optional<PadInput> Stick::moveTo(float x, float y) {
    const auto across = moveX(x);
    const auto down = moveY(y);
    if (across && down) {
        // An exact diagonal goes to the vertical axis. The losing axis keeps its new side, so its
        // press is dropped, not delayed to the next call.
        return std::fabs(x) > std::fabs(y) ? across : down;
    }
    return across ? across : down;
}

// ---------------------------------------------------------------- PadSlots

int PadSlots::take(std::size_t slot, int handle, const std::string& identity) {
    slots_[slot] = Slot{identity, handle, true};
    return static_cast<int>(slot) + 1;
}

int PadSlots::connect(int handle, const std::string& identity) {
    // If this handle held a slot while another pad waited, the waiting pad moves in first and this
    // one may have to wait.
    disconnect(handle);  // a handle the host reuses is a new pad
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        // An empty identity is never matched, since it also marks an unused slot.
        if (!slots_[s].connected && !slots_[s].identity.empty() && slots_[s].identity == identity) {
            return take(s, handle, identity);
        }
    }
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        if (!slots_[s].connected && slots_[s].identity.empty()) {
            return take(s, handle, identity);
        }
    }
    // Here take overwrites the departed pad's identity, so that pad loses its claim to the slot.
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        if (!slots_[s].connected) {
            return take(s, handle, identity);
        }
    }
    waiting_.push_back(Waiting{handle, identity});
    return 0;
}

void PadSlots::disconnect(int handle) {
    std::erase_if(waiting_, [handle](const Waiting& w) { return w.handle == handle; });
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        if (slots_[s].connected && slots_[s].handle == handle) {
            slots_[s].connected = false;
            if (!waiting_.empty()) {
                // A copy, because erasing the front element would leave a reference to it
                // dangling.
                const Waiting next = waiting_.front();
                waiting_.erase(waiting_.begin());
                take(s, next.handle, next.identity);
            }
        }
    }
}

int PadSlots::playerOf(int handle) const {
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        if (slots_[s].connected && slots_[s].handle == handle) {
            return static_cast<int>(s) + 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- Pads

int Pads::connect(int handle, const std::string& identity) {
    std::erase_if(sticks_, [handle](const PadStick& p) { return p.handle == handle; });
    sticks_.push_back(PadStick{handle, Stick{}});
    return slots_.connect(handle, identity);
}

void Pads::disconnect(int handle) {
    std::erase_if(sticks_, [handle](const PadStick& p) { return p.handle == handle; });
    slots_.disconnect(handle);
}

// The reference holds only until sticks_ next grows or shrinks, so callers use it at once. An
// unknown handle starts with a centred stick.
Stick& Pads::stickOf(int handle) {
    for (PadStick& p : sticks_) {
        if (p.handle == handle) {
            return p.stick;
        }
    }
    sticks_.push_back(PadStick{handle, Stick{}});
    return sticks_.back().stick;
}

std::optional<KeyPress> Pads::keyOf(int handle, std::optional<PadInput> input) const {
    if (!input) {
        return std::nullopt;
    }
    return padKey(slots_.playerOf(handle), *input);
}

std::optional<KeyPress> Pads::keyForPress(int handle, PadInput input) const { return keyOf(handle, input); }

std::optional<KeyPress> Pads::stickMoved(int handle, float x, float y) {
    return keyOf(handle, stickOf(handle).moveTo(x, y));
}

std::optional<KeyPress> Pads::stickMovedX(int handle, float x) { return keyOf(handle, stickOf(handle).moveX(x)); }

std::optional<KeyPress> Pads::stickMovedY(int handle, float y) { return keyOf(handle, stickOf(handle).moveY(y)); }

}  // namespace quendrafel
