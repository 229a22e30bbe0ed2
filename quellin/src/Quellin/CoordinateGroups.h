// Read groups of coordinate-sorted input, gathered by name.
#pragma once
#include <string_view>

#include "HaplotypeCounts.h"
#include "Options.h"
#include "QuerySites.h"
#include "common/AlignmentInput.h"

namespace quellin {

// True for a SAM header line "@HD ... SO:coordinate".
[[nodiscard]] bool DeclaresCoordinateOrder(std::string_view headerLine);

// Groups the records of a coordinate-sorted input by read name wherever they
// stand, in two passes so that memory follows the records still waiting for
// a mate, never the file:
//   1. every record from the next one on is read once: the records of each
//      name are counted (by a 96-bit hash of the name), a name whose record
//      drops its group is marked, and the records of the other names are
//      walked, and what each shows at the sites (with whether its CIGAR
//      fits) is copied to a temporary file that is unlinked at once (so
//      standard input and pipes work too, and nothing is left behind);
//   2. that file is read back; a group is judged when its last record
//      arrives and its line is written then: the lines come in the order the
//      groups complete, and only the groups still waiting are held.
// Returns the exit status; messages are printed here.
[[nodiscard]] int GroupCoordinateSorted(common::AlignmentInput& fin, const Settings& settings,
                                        const QuerySites& sites, HaplotypeSink& sink);

}  // namespace quellin
