// Everything the game may use of the machine.
#pragma once

#include "services/clock.hpp"
#include "services/current_host.hpp"
#include "services/files.hpp"
#include "services/keyboard.hpp"
#include "services/numbers.hpp"
#include "services/program_end.hpp"
#include "services/screen.hpp"
#include "services/text.hpp"
