// Reading the query sites and writing the header line.
#include "QuerySites.h"

#include <htslib/bgzf.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "common/Console.h"
#include "common/Decimal.h"
#include "common/VariantFormat.h"

namespace quellin {

namespace {
// The sites by position, for the walk of a read.
void SortSites(QuerySites& sites) {
  // Rebuilt in full from Sites, so sorting again cannot leave an entry twice.
  sites.ByPosition.clear();
  // A site below 0, such as the -1 of a blank line, keeps its output column but gets no entry
  // here, so no read ever fills it. Sites {4, -1, 2} give the entries {2, 2} and {4, 0}.
  for (size_t i = 0; i < sites.Sites.size(); ++i)
    if (sites.Sites[i] >= 0) sites.ByPosition.push_back({sites.Sites[i], i});
  // WalkRecord finds its first site by binary search and walks on from there, which needs this
  // order.
  std::sort(sites.ByPosition.begin(), sites.ByPosition.end(),
            [](const QuerySites::Column& a, const QuerySites::Column& b) {
              // A site listed twice has two columns; the index fixes their order.
              return a.Site < b.Site || (a.Site == b.Site && a.Index < b.Index);
            });
}
}  // namespace

void ReadQuerySites(common::LineReader& reader, QuerySites& sites) {
  std::string_view line;
  while (reader.NextLine(line)) sites.Sites.push_back(int64_t{common::DecimalToInt(line)} - 1);
  SortSites(sites);
}

int ReadVariantSites(common::LineReader& reader, bool vcfText, const std::string& path,
                     std::string_view chr, QuerySites& sites) {
  // Several records may share one position, which still gets a single column.
  std::unordered_set<int64_t> seen;
  auto add = [&](int64_t pos) {
    if (seen.insert(pos).second) sites.Sites.push_back(pos);
  };
  if (vcfText) {
    std::string_view line;
    while (reader.NextLine(line)) {
      if (line.empty() || line[0] == '#') continue;
      const size_t tab = line.find('\t');
      if (tab == std::string_view::npos || line.substr(0, tab) != chr) continue;
      // POS is the second VCF field and 1-based: 100 is stored as 99.
      add(int64_t{common::DecimalToInt(line.substr(tab + 1))} - 1);
    }
    if (reader.ReadFailed()) {
      common::PrintReadFailure(path, reader.FailureReason());
      return 1;
    }
  } else {
    htsFile* file = common::TakeBcf(reader, path);
    bcf_hdr_t* header = file ? bcf_hdr_read(file) : nullptr;
    bcf1_t* record = bcf_init();
    // Stays at -2 when the file or its header could not be opened, so that counts as a failure
    // below. bcf_read itself gives -1 at a normal end and less on an error.
    int status = -2;
    if (header) {
      // The record's `pos` is already 0-based, so nothing is subtracted.
      while ((status = bcf_read(file, header, record)) == 0)
        if (record->rid >= 0 && chr == bcf_seqname_safe(header, record)) add(record->pos);
    }
    // A complete BGZF file ends with an empty block; without it the data was cut off, even if the
    // last read looked like a normal end. This must be read before hts_close frees the handle.
    const bool cutShort =
        file && file->format.compression == bgzf && file->fp.bgzf && !file->fp.bgzf->last_block_eof;
    bcf_destroy(record);
    if (header) bcf_hdr_destroy(header);
    if (file) hts_close(file);
    if (status < -1 || cutShort) {
      common::PrintReadFailure(path, reader.FailureReason());
      return 1;
    }
  }
  SortSites(sites);
  return 0;
}

void WriteHeaderLine(const QuerySites& sites, common::OutputFile& fout) {
  if (sites.Sites.empty()) return;
  for (size_t i = 0; i < sites.Sites.size(); ++i) {
    // 32 bytes cover the tab and the 24 given to the number; an int64_t needs at most 20.
    char* p = fout.Reserve(32);
    if (i > 0) *p++ = '\t';
    fout.Commit(std::to_chars(p, p + 24, sites.Sites[i] + 1).ptr);
  }
  fout.Put('\n');
}

}  // namespace quellin
