// The MERVICK value of each ALT allele of a VCF record: alone, or with the
// variants that one haplotype carries in the same codon.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Annotator.h"
#include "Options.h"

namespace mervick {

// One VCF record as the MERVICK value needs it, until the value is made.
struct PendingRecord {
  std::string Chr;
  int64_t Pos = 0;  // 0-based
  std::string Ref;
  std::vector<std::string> Alts;
  // The allele of each of the sample's haplotypes (-1 missing), for a
  // record whose genotype is haploid or phased; empty otherwise.
  std::vector<int> Haplotypes;
  // The calls of each ALT allele that is a single-base substitution.
  std::vector<std::vector<VariantCall>> Calls;
  // The last chromosome position that a codon of its substitutions reaches.
  int64_t Reach = 0;
  std::string Value;  // the MERVICK value, once made
};

// The allele indexes of a genotype text such as 1, 0|1 or 1|1|0, into
// `alleles`; empty for an unphased one with two or more alleles (0/1) or
// what cannot be read.
void PhasedAlleles(std::string_view genotype, std::vector<int>& alleles);

// Calls every substitution allele of `record` (after a stopping message of
// the annotation, returns 1) and sets its Reach.
[[nodiscard]] int CallRecord(PendingRecord& record, const Settings& settings, Annotator& annotator);

// The MERVICK values of a run of records that may share codons, in order:
// the substitutions that one haplotype carries in one codon change it
// together (each gets the codon as all of them change it); every other
// allele is annotated alone. Single-base substitutions: the six columns
// joined by '|' and inside a gene the consequence; several genes joined by
// '&'. Indels and multi-base substitutions: see AppendIndelValue. Any other
// allele: ".". Alleles are separated by ','.
void MakeValues(std::vector<PendingRecord>& records, const Settings& settings,
                Annotator& annotator);

// A single-base substitution: one base in REF and in ALT.
[[nodiscard]] bool IsSubstitution(std::string_view ref, std::string_view alt);

}  // namespace mervick
