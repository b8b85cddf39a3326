// Writes the turning tables as C++ source, from the step-by-step arithmetic in the host's extended
// precision: what src/core/TurnTables.inc and tests/core/SurfaceDigests.inc hold.
#pragma once

#include <string>

// The cosine and sine of every whole degree and, for each sign pattern of the offsets, the slopes
// at which the polar angle's whole degree changes.
std::string GenerateTurnTables();

// The digests of tools/turntables/reference/SurfaceDigest.h, from the step-by-step arithmetic.
std::string GenerateSurfaceDigests();
