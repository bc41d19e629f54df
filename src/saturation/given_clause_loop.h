#pragma once

#include "saturation/state.h"

namespace kestrimund {

// Runs the given-clause loop on `state` until a proof, saturation or a limit,
// and hands back the result, the trace and (with profiling) the profile. The
// state is spent afterwards: its clause list has moved into the result.
SaturationOutcome run_saturation_loop(SaturationState& state);

}  // namespace kestrimund
