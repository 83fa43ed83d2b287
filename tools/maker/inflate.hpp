// The zip reader's bounded inflate, for the maker's tools (storage/inflate.hpp).
#pragma once

#include "storage/inflate.hpp"

namespace quendrafel::maker {

using zip::Inflated;
using zip::inflateRaw;

}  // namespace quendrafel::maker
