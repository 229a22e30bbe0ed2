// Reading, annotating and writing VCF and BCF records.
#include "VariantCalls.h"

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/vcf.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "Console.h"

namespace mervick {

namespace {
constexpr const char* kInfoLine =
    "##INFO=<ID=MERVICK,Number=A,Type=String,Description=\"Gene effect of each ALT allele by "
    "Mervick: gene|codon|ref_aa|alt_aa|synonymous|fourfold (codon 1-based, 0 outside the exons; "
    "Z outside the exons, X untranslatable; flags 1, 0 or -1 outside the exons; gene none "
    "outside every gene). Several genes are joined by &. An allele that is not a single-base "
    "substitution is .\">";

struct VcfFiles {
  htsFile* In = nullptr;
  bcf_hdr_t* Header = nullptr;
  htsFile* Out = nullptr;
  bcf1_t* Record = nullptr;
  ~VcfFiles() {
    if (Record) bcf_destroy(Record);
    if (Header) bcf_hdr_destroy(Header);
    if (In) hts_close(In);
    if (Out) hts_close(Out);
  }
};

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A single-base substitution: one base in REF and in ALT.
bool IsSubstitution(const char* ref, const char* alt) {
  auto isBase = [](char c) { return std::strchr("ACGTNacgtn", c) != nullptr; };
  return ref[0] && !ref[1] && alt[0] && !alt[1] && isBase(ref[0]) && isBase(alt[0]);
}

// Appends one call's six columns joined by '|'. Gene names keep to what an
// INFO value may hold: separators become '_'.
void AppendCall(const VariantCall& call, std::string& value) {
  for (char c : call.Gene) value += std::strchr(",;=|& \t", c) ? '_' : c;
  value += '|';
  value += std::to_string(call.Codon + 1);
  value += '|';
  value += call.RefAA;
  value += '|';
  value += call.AltAA;
  value += '|';
  value += std::to_string(call.Syn);
  value += '|';
  value += std::to_string(call.FourfoldSyn);
}

bool CutShort(const htsFile* file) {
  return file->format.compression == bgzf && file->fp.bgzf && !file->fp.bgzf->last_block_eof;
}
}  // namespace

int AnnotateVariantCalls(LineReader& fin, const Settings& settings, Annotator& annotator) {
  VcfFiles files;
  files.In = fin.TakeVariantCalls(settings.VARFILE);
  if (files.In) files.Header = bcf_hdr_read(files.In);
  if (!files.Header) {
    PrintReadFailure(settings.VARFILE, fin.FailureReason());
    return 1;
  }
  const std::string& path = settings.OUTFILE;
  const char* mode = EndsWith(path, ".bcf") ? "wb" : EndsWith(path, ".gz") ? "wz" : "w";
  files.Out = hts_open(path.c_str(), mode);
  if (!files.Out) {
    PrintCannotWrite(path);
    return 1;
  }
  bcf_hdr_remove(files.Header, BCF_HL_INFO, kInfoTag);
  if (bcf_hdr_append(files.Header, kInfoLine) != 0 || bcf_hdr_sync(files.Header) != 0 ||
      bcf_hdr_write(files.Out, files.Header) != 0) {
    PrintCannotWrite(path);
    return 1;
  }

  files.Record = bcf_init();
  std::string value;
  std::vector<VariantCall>& calls = annotator.Calls;
  int status;
  while ((status = bcf_read(files.In, files.Header, files.Record)) == 0) {
    bcf1_t* record = files.Record;
    if (bcf_unpack(record, BCF_UN_STR) != 0) break;
    const char* chr = bcf_seqname_safe(files.Header, record);
    value.clear();
    for (int a = 1; a < record->n_allele; ++a) {
      if (a > 1) value += ',';
      const char* ref = record->d.allele[0];
      const char* alt = record->d.allele[a];
      if (!IsSubstitution(ref, alt)) {
        value += '.';
        continue;
      }
      if (AnnotateVariant(chr, record->pos, alt[0], ref[0], settings, annotator, calls) != 0)
        return 1;
      for (size_t c = 0; c < calls.size(); ++c) {
        if (c > 0) value += '&';
        AppendCall(calls[c], value);
      }
    }
    if (record->n_allele > 1 &&
        bcf_update_info_string(files.Header, record, kInfoTag, value.c_str()) != 0) {
      PrintCannotWrite(path);
      return 1;
    }
    if (bcf_write(files.Out, files.Header, record) != 0) {
      PrintCannotWrite(path);
      return 1;
    }
  }
  if (status < -1 || CutShort(files.In)) {
    PrintReadFailure(settings.VARFILE, fin.FailureReason());
    return 1;
  }
  const int closed = hts_close(files.Out);
  files.Out = nullptr;
  if (closed != 0) {
    PrintCannotWrite(path);
    return 1;
  }
  Print("!!!Hello World!!!\n");
  return 0;
}

}  // namespace mervick
