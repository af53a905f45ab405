/*
 * Builds the one job state on first use; later calls return it.
 */
#include "job_state.h"

namespace langmon {

JobState& Job() {
    static JobState state;
    return state;
}

}  // namespace langmon
