// Reading, annotating and writing VCF and BCF records.
#include "VariantCalls.h"

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/kstring.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "Console.h"
#include "Decimal.h"
#include "OutputFile.h"
#include "ProgramStart.h"

namespace mervick {

namespace {
constexpr const char* kInfoLine =
    "##INFO=<ID=MERVICK,Number=A,Type=String,Description=\"Gene effect of each ALT allele by "
    "Mervick: gene|codon|ref_aa|alt_aa|synonymous|fourfold|consequence (codon 1-based, 0 "
    "outside the exons; Z outside the exons, X untranslatable; flags 1, 0 or -1 outside the "
    "exons; consequence a Sequence Ontology term; gene none, without a consequence, outside "
    "every gene). Several genes are joined by &. For an indel or a multi-base substitution "
    "inside a gene: gene|codon of its first changed base|.|.|.|.|consequence. Any other "
    "allele is .\">";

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
bool IsSubstitution(std::string_view ref, std::string_view alt) {
  auto isBase = [](char c) {
    return std::string_view("ACGTNacgtn").find(c) != std::string_view::npos;
  };
  return ref.size() == 1 && alt.size() == 1 && isBase(ref[0]) && isBase(alt[0]);
}

// Appends a gene name as an INFO value may hold it: separators become '_'.
void AppendGene(std::string_view gene, std::string& value) {
  for (char c : gene) value += std::strchr(",;=|& \t", c) ? '_' : c;
}

// Appends one call's six columns joined by '|', and inside a gene its
// consequence as the seventh.
void AppendCall(const VariantCall& call, std::string& value) {
  AppendGene(call.Gene, value);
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
  if (const char* consequence = ConsequenceOf(call)) {
    value += '|';
    value += consequence;
  }
}

// An allele of bases alone (no symbolic <...>, no * or .).
bool IsSequenceAllele(std::string_view allele) {
  if (allele.empty()) return false;
  for (char c : allele)
    if (std::string_view("ACGTNacgtn").find(c) == std::string_view::npos) return false;
  return true;
}

// The entry of an indel or multi-base substitution: in each gene that holds
// its first changed base, that gene, the base's codon and the consequence of
// the change in length; "." outside every gene.
void AppendIndelValue(std::string_view chr, int64_t pos, std::string_view ref, std::string_view alt,
                      const Settings& settings, Annotator& annotator, std::string& value) {
  size_t same = 0;  // the bases REF and ALT share at their start (VCF's anchor)
  while (same < ref.size() && same < alt.size() && (ref[same] | 0x20) == (alt[same] | 0x20)) ++same;
  // An insertion changes no base of REF: it stands at the base before it.
  const int64_t first =
      pos + static_cast<int64_t>(same < ref.size() || same == 0 ? same : same - 1);
  const int64_t change = static_cast<int64_t>(alt.size()) - static_cast<int64_t>(ref.size());
  std::vector<VariantCall>& calls = annotator.Calls;
  annotator.LocateOnly = true;
  AnnotateVariant(chr, first, 'N', 'N', settings, annotator, calls);
  annotator.LocateOnly = false;
  if (calls.size() == 1 && calls.front().Gene == "none") {
    value += '.';
    return;
  }
  for (size_t c = 0; c < calls.size(); ++c) {
    const VariantCall& call = calls[c];
    if (c > 0) value += '&';
    AppendGene(call.Gene, value);
    value += '|';
    value += std::to_string(call.Codon + 1);
    value += "|.|.|.|.|";
    if (!call.InCodingPart) {
      value += "intron_variant";
    } else if (call.Codon == -1) {
      value += "incomplete_terminal_codon_variant";
    } else if (change % 3 != 0) {
      value += "frameshift_variant";
    } else {
      value += change > 0   ? "inframe_insertion"
               : change < 0 ? "inframe_deletion"
                            : "protein_altering_variant";
    }
  }
}

bool CutShort(const htsFile* file) {
  return file->format.compression == bgzf && file->fp.bgzf && !file->fp.bgzf->last_block_eof;
}

// Appends the MERVICK entry of one ALT allele to `value`. Returns 1 after a
// stopping message of the annotation.
int AppendAlleleValue(std::string_view chr, int64_t pos, std::string_view ref, std::string_view alt,
                      const Settings& settings, Annotator& annotator, std::string& value) {
  if (!IsSubstitution(ref, alt)) {
    if (IsSequenceAllele(ref) && IsSequenceAllele(alt) && ref.size() + alt.size() > 2) {
      AppendIndelValue(chr, pos, ref, alt, settings, annotator, value);
    } else {
      value += '.';
    }
    return 0;
  }
  std::vector<VariantCall>& calls = annotator.Calls;
  if (AnnotateVariant(chr, pos, alt[0], ref[0], settings, annotator, calls) != 0) return 1;
  for (size_t c = 0; c < calls.size(); ++c) {
    if (c > 0) value += '&';
    AppendCall(calls[c], value);
  }
  return 0;
}

// The MERVICK value of one record: one entry per ALT allele of the
// comma-separated `alts`.
int AnnotateAlleles(std::string_view chr, int64_t pos, std::string_view ref, std::string_view alts,
                    const Settings& settings, Annotator& annotator, std::string& value) {
  value.clear();
  for (size_t start = 0; start <= alts.size();) {
    const size_t end = std::min(alts.find(',', start), alts.size());
    if (start > 0) value += ',';
    if (AppendAlleleValue(chr, pos, ref, alts.substr(start, end - start), settings, annotator,
                          value) != 0)
      return 1;
    start = end + 1;
  }
  return 0;
}

// The INFO field with the tag set to `value`: an earlier MERVICK entry goes.
void ReplaceInfo(std::string_view info, const std::string& value, std::string& out) {
  out.clear();
  if (info != ".") {
    size_t start = 0;
    while (start <= info.size()) {
      size_t end = info.find(';', start);
      if (end == std::string_view::npos) end = info.size();
      const std::string_view entry = info.substr(start, end - start);
      start = end + 1;
      if (entry == kInfoTag || entry.substr(0, std::strlen(kInfoTag) + 1) == "MERVICK=") continue;
      if (!entry.empty()) {
        if (!out.empty()) out += ';';
        out.append(entry);
      }
    }
  }
  if (!out.empty()) out += ';';
  out += kInfoTag;
  out += '=';
  out += value;
}

// A BCF output for VCF text: every line written is parsed by htslib.
struct BcfOutput {
  htsFile* File = nullptr;
  bcf_hdr_t* Header = nullptr;
  bcf1_t* Record = nullptr;
  kstring_t Text = {0, 0, nullptr};
  ~BcfOutput() {
    if (Record) bcf_destroy(Record);
    if (Header) bcf_hdr_destroy(Header);
    if (File) hts_close(File);
    free(Text.s);
  }
};

// What writing one line of the output came to.
enum class Emitted { Written, CannotWrite, BadInput };

// Why htslib could not take a parsed VCF line into a BCF record, in the
// words of the decode message; empty when it could.
std::string BcfRecordProblem(const bcf_hdr_t* header, const bcf1_t* record, uint64_t line) {
  const std::string where = "line " + std::to_string(line);
  if (record->errcode & BCF_ERR_CTG_UNDEF)
    return where + " names contig " + bcf_seqname_safe(header, record) +
           ", which the header does not declare: a BCF output needs every contig declared";
  if (record->errcode & BCF_ERR_TAG_UNDEF)
    return where +
           " has a FILTER, INFO or FORMAT tag that the header does not declare: a BCF output "
           "needs every tag declared";
  if (record->errcode != 0) return where + " cannot be read as a VCF record";
  // BCF holds positions (1-based) and lengths in 32 bits.
  if (record->pos >= INT32_MAX || record->rlen > INT32_MAX)
    return where + " has a position beyond 2147483647, the last one a BCF file can hold";
  return {};
}

// VCF text in: the lines are copied as they are, but for the header line of
// the tag and the INFO field of every record with ALT alleles, so the output
// keeps every byte of the input that it does not annotate. Out as VCF text
// (BGZF for ".gz") or, for ".bcf", through htslib, which must be able to
// read the header and every record: what it cannot read is an input error.
int AnnotateVcfText(LineReader& fin, const Settings& settings, Annotator& annotator) {
  const std::string& path = settings.OUTFILE;
  const bool toBcf = EndsWith(path, ".bcf");
  OutputFile text;
  BcfOutput bcf;
  if (toBcf ? !(bcf.File = hts_open(path.c_str(), "wb")) : !text.Open(path)) {
    PrintCannotWrite(path);
    return 1;
  }
  if (toBcf) OutputStarted(path);
  std::string header;  // the header, for a BCF output
  bool headerDone = false;
  std::string value, info, line;
  std::vector<std::string_view> fields;
  auto emit = [&](std::string_view out) {
    if (!toBcf) {
      text.Write(out);
      text.Put('\n');
      return Emitted::Written;
    }
    if (!headerDone) {
      header.append(out);
      header += '\n';
      return Emitted::Written;
    }
    bcf.Text.l = 0;
    kputsn(out.data(), out.size(), &bcf.Text);
    std::string problem;
    if (vcf_parse(&bcf.Text, bcf.Header, bcf.Record) != 0) {
      problem = "line " + std::to_string(fin.LineNumber()) + " cannot be read as a VCF record";
    } else {
      problem = BcfRecordProblem(bcf.Header, bcf.Record, fin.LineNumber());
    }
    if (!problem.empty()) {
      PrintReadFailure(settings.VARFILE, problem);
      return Emitted::BadInput;
    }
    return bcf_write(bcf.File, bcf.Header, bcf.Record) == 0 ? Emitted::Written
                                                            : Emitted::CannotWrite;
  };
  auto finishHeader = [&] {
    if (headerDone) return Emitted::Written;
    headerDone = true;
    if (!toBcf) return Emitted::Written;
    bcf.Header = bcf_hdr_init("r");
    bcf.Record = bcf_init();
    if (!bcf.Header || !bcf.Record) OutOfMemory();
    // Without its #CHROM line, or with a line htslib cannot take, the
    // header cannot become a BCF header.
    if (bcf_hdr_parse(bcf.Header, header.data()) != 0) {
      PrintReadFailure(settings.VARFILE, "its header cannot be read as a VCF header");
      return Emitted::BadInput;
    }
    return bcf_hdr_write(bcf.File, bcf.Header) == 0 ? Emitted::Written : Emitted::CannotWrite;
  };
  // The header lines, then the tag's line before the first record.
  auto startRecords = [&] {
    Emitted done = emit(kInfoLine);
    if (done == Emitted::Written) done = finishHeader();
    return done;
  };
  // Ends the run at a line that could not be written or taken.
  auto stop = [&](Emitted done) {
    if (done == Emitted::CannotWrite) PrintCannotWrite(path);
    return 1;
  };
  std::string_view input;
  bool infoWritten = false;
  bool firstLine = true;
  while (fin.NextLine(input)) {
    Emitted done = Emitted::Written;
    // A VCF that starts with its column header gets the line VCF readers
    // need first.
    if (firstLine && input.substr(0, 13) != "##fileformat=") done = emit("##fileformat=VCFv4.2");
    firstLine = false;
    if (done != Emitted::Written) return stop(done);
    if (input.substr(0, 2) == "##") {
      // An earlier line of the tag is replaced by this run's.
      if (input.substr(0, 19) != "##INFO=<ID=MERVICK,") done = emit(input);
    } else if (input.substr(0, 1) == "#") {
      if (!infoWritten) done = emit(kInfoLine);
      if (done == Emitted::Written) done = emit(input);
      if (done == Emitted::Written) done = finishHeader();
      infoWritten = true;
    } else if (!input.empty()) {
      if (!infoWritten) {
        infoWritten = true;
        if ((done = startRecords()) != Emitted::Written) return stop(done);
      }
      // CHROM POS ID REF ALT QUAL FILTER INFO, then what follows unchanged.
      fields.clear();
      size_t start = 0;
      while (fields.size() < 8) {
        const size_t end = input.find('\t', start);
        fields.push_back(input.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
      }
      if (fields.size() < 8) {
        Print("Variant file does not contain sufficient fields.\n");
        return 1;
      }
      if (fields[4] == ".") {
        done = emit(input);
      } else {
        // What follows INFO: the tab before FORMAT and the sample columns.
        const size_t infoEnd =
            static_cast<size_t>(fields[7].data() - input.data()) + fields[7].size();
        const std::string_view rest = input.substr(infoEnd);
        const int64_t pos = int64_t{DecimalToInt(fields[1])} - 1;
        if (AnnotateAlleles(fields[0], pos, fields[3], fields[4], settings, annotator, value) != 0)
          return 1;
        ReplaceInfo(fields[7], value, info);
        line.assign(input.substr(0, static_cast<size_t>(fields[7].data() - input.data())));
        line += info;
        line.append(rest);
        done = emit(line);
      }
    }
    if (done != Emitted::Written) return stop(done);
  }
  if (fin.ReadFailed()) {
    PrintReadFailure(settings.VARFILE, fin.FailureReason());
    return 1;
  }
  if (!infoWritten) {
    const Emitted done = startRecords();
    if (done != Emitted::Written) return stop(done);
  }
  bool closed;
  if (toBcf) {
    closed = hts_close(bcf.File) == 0;
    bcf.File = nullptr;
    OutputFinished(path);
  } else {
    closed = text.Close();
  }
  if (!closed) {
    PrintCannotWrite(path);
    return 1;
  }
  Print("!!!Hello World!!!\n");
  return 0;
}
// True when every contig, filter, INFO and FORMAT key of the unpacked
// `record` is one that the header defined among its first `definedIds`
// entries, for that kind of line.
bool DefinedByHeader(const bcf_hdr_t* header, const bcf1_t* record, int definedIds) {
  if (record->rid < 0 || record->rid >= header->n[BCF_DT_CTG]) return false;
  auto defined = [&](int id, int kind) {
    return id >= 0 && id < definedIds && bcf_hdr_idinfo_exists(header, kind, id);
  };
  for (int f = 0; f < record->d.n_flt; ++f)
    if (!defined(record->d.flt[f], BCF_HL_FLT)) return false;
  for (int i = 0; i < record->n_info; ++i)
    if (!defined(record->d.info[i].key, BCF_HL_INFO)) return false;
  for (int i = 0; i < record->n_fmt; ++i)
    if (!defined(record->d.fmt[i].id, BCF_HL_FMT)) return false;
  return true;
}
}  // namespace

int AnnotateVariantCalls(LineReader& fin, bool vcfText, const Settings& settings,
                         Annotator& annotator) {
  if (vcfText) return AnnotateVcfText(fin, settings, annotator);
  VcfFiles files;
  files.In = fin.TakeVariantCalls(settings.VARFILE);
  if (files.In) files.Header = bcf_hdr_read(files.In);
  if (!files.Header) {
    PrintReadFailure(settings.VARFILE, fin.FailureReason());
    return 1;
  }
  const std::string& path = settings.OUTFILE;
  const char* mode = EndsWith(path, ".bcf")               ? "wb"
                     : OutputFile::IsCompressedPath(path) ? "wz"
                                                          : "w";
  files.Out = hts_open(path.c_str(), mode);
  if (!files.Out) {
    PrintCannotWrite(path);
    return 1;
  }
  OutputStarted(path);
  // The header's own definitions, before the annotation's line is added.
  const int definedIds = files.Header->n[BCF_DT_ID];
  bcf_hdr_remove(files.Header, BCF_HL_INFO, kInfoTag);
  if (bcf_hdr_append(files.Header, kInfoLine) != 0 || bcf_hdr_sync(files.Header) != 0 ||
      bcf_hdr_write(files.Out, files.Header) != 0) {
    PrintCannotWrite(path);
    return 1;
  }

  files.Record = bcf_init();
  std::string value;
  int status;
  uint64_t recordNumber = 0;
  while ((status = bcf_read(files.In, files.Header, files.Record)) == 0) {
    bcf1_t* record = files.Record;
    ++recordNumber;
    // A record that cannot be unpacked, or that names a contig, filter or
    // tag its header does not define (such as a header line htslib could
    // not parse), is corrupt: written out, it would take another line's
    // meaning, the annotation's own among them.
    if (bcf_unpack(record, BCF_UN_ALL) != 0 || record->errcode != 0 ||
        !DefinedByHeader(files.Header, record, definedIds)) {
      PrintReadFailure(settings.VARFILE,
                       "record " + std::to_string(recordNumber) +
                           " cannot be read, or refers to what its header does not define");
      return 1;
    }
    const char* chr = bcf_seqname_safe(files.Header, record);
    value.clear();
    for (int a = 1; a < record->n_allele; ++a) {
      if (a > 1) value += ',';
      if (AppendAlleleValue(chr, record->pos, record->d.allele[0], record->d.allele[a], settings,
                            annotator, value) != 0)
        return 1;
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
  OutputFinished(path);
  if (closed != 0) {
    PrintCannotWrite(path);
    return 1;
  }
  Print("!!!Hello World!!!\n");
  return 0;
}

}  // namespace mervick
