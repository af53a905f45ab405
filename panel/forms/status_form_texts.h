// Text id of the progress window's own label; what it shows besides comes
// from the job that opened it.
#pragma once

namespace velto {

struct StatusFormTexts {
    int cancelLbl = 10247;
};
inline constexpr StatusFormTexts kStatusFormTexts{};

}  // namespace velto
