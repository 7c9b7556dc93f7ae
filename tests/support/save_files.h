// The bytes of the save files as a fresh start-up writes them.
#pragma once

#include <cstdint>
#include <vector>

namespace torvane::testing {

// Save00.dat: zero everywhere but the default settings at its end.
std::vector<uint8_t> NewSystemFileBytes();
// Save01.dat to Save30.dat before anything was saved in them.
std::vector<uint8_t> BlankSlotBytes();

}  // namespace torvane::testing
