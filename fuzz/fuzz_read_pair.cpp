// Fuzz target: Quellin's grouping and haplotype calls.
#include "FuzzInput.h"
#include "Quellin/Options.h"
#include "Quellin/ReadGroup.h"

// The input is a query-site list, then SAM lines grouped by adjacent names.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quellin::Settings settings;
  settings.CHR = "4-HA";
  settings.INDELS = size % 2 ? "1" : "0";
  std::string_view rest = AsText(data, size);
  std::string_view siteText = NextPart(rest);
  common::LineReader reader;
  reader.OpenBuffer(siteText);
  quellin::QuerySites sites;
  quellin::ReadQuerySites(reader, sites);
  std::string_view haplotype;
  std::vector<common::SAMRead_t> group(2);
  size_t groupSize = 0;
  quellin::PairScratch scratch;
  reader.OpenBuffer(rest);
  std::string_view line;
  while (reader.NextLine(line)) {
    if (common::IsSkippedSamLine(line)) continue;
    // The line is read into the slot after the group, so the vector must hold one record more than
    // groupSize.
    if (group.size() <= groupSize) group.resize(groupSize + 1);
    if (!common::ReadSAMInto(line, group[groupSize])) return 0;
    if (groupSize > 0 && group[groupSize].QName == group[0].QName) {
      ++groupSize;
      continue;
    }
    // For the first record groupSize is still 0: an empty group is evaluated, and the swap below
    // leaves slot 0 as it is.
    if (quellin::EvaluateReadPair(group, groupSize, settings, sites, scratch, haplotype) != 0)
      return 0;
    // The record that ended the group starts the next one: after a group of three it moves from
    // slot 3 to slot 0.
    std::swap(group[0], group[groupSize]);
    groupSize = 1;
  }
  // No later name closes the last group.
  quellin::EvaluateReadPair(group, groupSize, settings, sites, scratch, haplotype);
  return 0;
}
