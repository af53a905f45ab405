// Test knobs of win/profile.h: used only by tests, fuzz targets, benchmarks and
// the demonstration tools, never by the system's own code.
#pragma once

#include "win/profile.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::test {

// How long a profile write waits for another writer's lock (default 5000 ms).
void SetProfileLockTimeout(unsigned milliseconds);

// Drops the parsed files the profile reads keep for the reads that follow
// (each is parsed again on its next read). For fuzz targets, after each
// input: nothing an input parsed outlives it.
void ForgetParsedProfiles();

}  // namespace plat::test

PLAT_API_END
