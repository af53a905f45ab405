// TEST UNIT READY and REQUEST SENSE.
#include "mfpsim/handlers.h"

MFPSIM_HANDLERS(BasicCommands) {
    handlers.OnCommand(mfpsim::op::kTestUnitReady, mfpsim::DataPhase::None, [](mfpsim::Exchange&) {});

    // The sense data of the last check condition (no sense when there was
    // none), cut to the host's allocation length by the frame; reading them
    // clears them.
    handlers.OnCommand(mfpsim::op::kRequestSense, mfpsim::DataPhase::In, [](mfpsim::Exchange& x) {
        x.Send(mfpsim::SenseData(x.State().pendingSense));
        x.State().pendingSense = mfpsim::Sense{};
    });
}
