// For targets that read profile (INI) files: at the end of each input the
// platform's parsed copies of the files read are dropped, so nothing one
// input parsed outlives it. A copy kept from one input to the next counts
// to libFuzzer as memory not given back, and it then runs the input again
// and scans the heap for leaks.
#pragma once

#include "win/profile.h"
#include "win/testing/profile.h"

namespace fuzz {

struct ForgetParsedProfilesAtEnd {
    ForgetParsedProfilesAtEnd() = default;
    ForgetParsedProfilesAtEnd(const ForgetParsedProfilesAtEnd&) = delete;
    ForgetParsedProfilesAtEnd& operator=(const ForgetParsedProfilesAtEnd&) = delete;
    ~ForgetParsedProfilesAtEnd() { plat::test::ForgetParsedProfiles(); }
};

}  // namespace fuzz
