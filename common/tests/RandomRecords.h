// Random BAM records for tests, odd ones included: names starting with '@'
// or holding a tab or a line end, a reference name with a tab, CIGARs that
// do not fit the read and letters beyond X, qualities past 222, qualities not
// stored, one base of Phred 9, positions at the 32-bit limits, mates and
// insert sizes of every size.
#pragma once
#include <htslib/sam.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Three references, "ref" (400), "other" (50) and "t<TAB>ab" (10): no SAM
// header can carry the tab, a BAM header can.
inline sam_hdr_t* MakeRandomRecordHeader() {
  const char text[] = "@SQ\tSN:ref\tLN:400\n@SQ\tSN:other\tLN:50\n@SQ\tSN:tab\tLN:10\n";
  sam_hdr_t* header = sam_hdr_parse(sizeof text - 1, text);
  if (header && header->n_targets == 3) {
    free(header->target_name[2]);
    header->target_name[2] = strdup("t\tab");
  }
  return header;
}

// Fills `record` with the record of round `round`; false when htslib refuses it.
inline bool MakeRandomRecord(std::mt19937& rng, int round, bam1_t* record) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const int length = pick(6) == 0 ? pick(3) : 1 + pick(40);
  std::vector<uint32_t> cigar;
  int left = length;
  while (left > 0 || cigar.empty()) {
    static const int kOps[] = {BAM_CMATCH,     BAM_CMATCH,     BAM_CINS,   BAM_CDEL,
                               BAM_CSOFT_CLIP, BAM_CREF_SKIP,  BAM_CEQUAL, BAM_CDIFF,
                               BAM_CPAD,       BAM_CHARD_CLIP, BAM_CBACK};
    const int op = kOps[pick(pick(20) == 0 ? 11 : 10)];
    const int n = pick(8) == 0 ? 0 : 1 + pick(left > 0 ? left : 3);
    cigar.push_back(bam_cigar_gen(static_cast<uint32_t>(n), static_cast<uint32_t>(op)));
    if (bam_cigar_type(op) & 1) left -= n;
    if (pick(10) == 0) break;  // CIGARs that do not fit the read
  }
  if (pick(15) == 0) cigar.clear();
  std::string seq, qual;
  for (int i = 0; i < length; ++i) {
    seq += "ACGTNRY="[pick(pick(5) == 0 ? 8 : 5)];
    qual += static_cast<char>(pick(20) == 0 ? 200 + pick(56) : pick(45));
  }
  if (length == 1 && pick(2) == 0) qual[0] = 9;
  std::string name = "read" + std::to_string(round);
  if (pick(20) == 0) name.insert(name.begin(), '@');
  if (pick(30) == 0) name.insert(name.begin() + 2, pick(2) ? '\t' : '\n');
  const int tid = pick(12) == 0 ? -1 : pick(10) == 0 ? 2 : pick(4) == 0 ? 1 : 0;
  hts_pos_t pos = pick(430) - 5;
  if (pick(50) == 0) pos = INT32_MAX - pick(3);
  const int mapq = pick(6) == 0 ? 255 : pick(5);
  const int mtid = pick(3) - 1;
  const hts_pos_t isize =
      pick(10) == 0 ? (pick(2) ? 1 : -1) * (hts_pos_t{INT32_MAX} + pick(3)) : pick(600) - 300;

  // bam_set1 takes only CIGARs that fit the read: the record gets one that
  // does, then the CIGAR drawn.
  std::vector<uint32_t> fitting(cigar.size(), bam_cigar_gen(0, BAM_CMATCH));
  if (!fitting.empty()) fitting[0] = bam_cigar_gen(static_cast<uint32_t>(length), BAM_CMATCH);
  const uint16_t flag = static_cast<uint16_t>(cigar.empty()  ? BAM_FUNMAP
                                              : pick(3) == 0 ? 1 + pick(600)
                                                             : 0);
  if (bam_set1(record, name.size(), name.c_str(), flag, tid, pos, static_cast<uint8_t>(mapq),
               fitting.size(), fitting.data(), mtid, pick(100) - 1, isize, seq.size(),
               length > 0 ? seq.c_str() : nullptr, length > 0 ? qual.c_str() : nullptr, 0) < 0)
    return false;
  if (!cigar.empty()) std::memcpy(bam_get_cigar(record), cigar.data(), cigar.size() * 4);
  // Qualities not stored.
  if (length > 0 && pick(10) == 0) bam_get_qual(record)[0] = 0xff;
  return true;
}
