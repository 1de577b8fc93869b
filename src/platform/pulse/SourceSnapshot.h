#pragma once

#include "audio/InputDeviceSelection.h"

#include <optional>

namespace parlino::pulse {

// Blocking (a few server round trips, each bounded); any thread but the engine thread. The
// server's sources and default source; nullopt when the server cannot be reached.
std::optional<SourceSnapshot> fetchSourceSnapshot();

} // namespace parlino::pulse
