// The odds' long work releases the interpreter as every native loop of the plug-in does.
#pragma once

#include "frame/released.hpp"

namespace brevant::odds {
using frame::Released;
}  // namespace brevant::odds
