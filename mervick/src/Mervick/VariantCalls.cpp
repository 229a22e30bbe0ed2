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
#include <type_traits>
#include <utility>
#include <vector>

#include "AlleleValues.h"
#include "common/Console.h"
#include "common/Decimal.h"
#include "common/Fields.h"
#include "common/OutputFile.h"
#include "common/ProgramStart.h"
#include "common/VariantFormat.h"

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

bool CutShort(const htsFile* file) {
  return file->format.compression == bgzf && file->fp.bgzf && !file->fp.bgzf->last_block_eof;
}

// What writing one line or record of the output came to.
enum class Emitted { Written, CannotWrite, BadInput };

// Records waiting until no later record can share a codon with them (each
// with what the output writes of it: its line, or its BCF record). A VCF
// with one sample keeps the records that may share a codon together; any
// other VCF writes each record at once.
template <typename Payload>
struct RecordWindow {
  std::vector<PendingRecord> Records;
  std::vector<Payload> Payloads;
  int64_t Reach = -1;
  // Records and lines written out, kept for the storage of their strings
  // and lists: a record then allocates nothing once the first are written.
  std::vector<PendingRecord> Spare;
  std::vector<Payload> SparePayloads;

  // A record to fill, emptied: one written before, or a new one.
  PendingRecord TakeRecord() {
    PendingRecord record = TakeSpare(Spare);
    record.Alts.clear();
    record.Haplotypes.clear();
    record.Value.clear();
    return record;
  }
  // A payload written before, to reuse, or a new one.
  Payload TakePayload() { return TakeSpare(SparePayloads); }
  template <typename T>
  static T TakeSpare(std::vector<T>& spare) {
    if (spare.empty()) return T{};
    T taken = std::move(spare.back());
    spare.pop_back();
    return taken;
  }
  // Whether a record at `chr`, `pos` can share a codon with those waiting.
  bool Joins(std::string_view chr, int64_t pos) const {
    return !Records.empty() && chr == Records.front().Chr && pos <= Reach;
  }
  void Add(PendingRecord&& record, Payload&& payload) {
    Reach = std::max(Reach, record.Reach);
    Records.push_back(std::move(record));
    Payloads.push_back(std::move(payload));
  }
  // Makes every waiting record's value and hands each, in order, to
  // `write`; the first result that is not Written ends it.
  template <typename Write>
  Emitted Flush(const Settings& settings, Annotator& annotator, Write&& write) {
    MakeValues(Records, settings, annotator);
    Emitted done = Emitted::Written;
    for (size_t r = 0; r < Records.size() && done == Emitted::Written; ++r)
      done = write(Records[r], Payloads[r]);
    for (PendingRecord& record : Records) Spare.push_back(std::move(record));
    if constexpr (std::is_default_constructible_v<Payload>)
      for (Payload& payload : Payloads) SparePayloads.push_back(std::move(payload));
    Records.clear();
    Payloads.clear();
    Reach = -1;
    return done;
  }
  // Makes the value of a record that shares no codon with another, with
  // none waiting, and hands it to `write` at once: its payload is where
  // the caller holds it.
  template <typename Write>
  Emitted WriteAlone(PendingRecord&& record, const Settings& settings, Annotator& annotator,
                     Write&& write) {
    Records.push_back(std::move(record));
    MakeValues(Records, settings, annotator);
    const Emitted done = write(Records.front());
    Spare.push_back(std::move(Records.front()));
    Records.clear();
    return done;
  }
};

// The ALT alleles of comma-separated VCF text.
void SplitAlts(std::string_view alts, std::vector<std::string>& out) {
  out.clear();
  for (size_t start = 0; start <= alts.size();) {
    const size_t end = std::min(common::FindNear(alts, ',', start), alts.size());
    out.emplace_back(alts.substr(start, end - start));
    start = end + 1;
  }
}

// The sample's genotype text in VCF columns FORMAT and sample: its GT.
std::string_view GenotypeText(std::string_view format, std::string_view sample) {
  size_t index = 0;
  for (size_t start = 0;; ++index) {
    const size_t end = format.find(':', start);
    if (format.substr(start, end == std::string_view::npos ? end : end - start) == "GT") break;
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
  size_t start = 0;
  for (size_t k = 0; k < index; ++k) {
    start = sample.find(':', start);
    if (start == std::string_view::npos) return {};
    ++start;
  }
  return sample.substr(start, sample.find(':', start) - start);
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
int AnnotateVcfText(common::LineReader& fin, const Settings& settings, Annotator& annotator) {
  const std::string& path = settings.OUTFILE;
  const bool toBcf = EndsWith(path, ".bcf");
  common::OutputFile text;
  BcfOutput bcf;
  if (toBcf ? !(bcf.File = hts_open(path.c_str(), "wb")) : !text.Open(path)) {
    common::PrintCannotWrite(path);
    return 1;
  }
  if (toBcf) common::OutputStarted(path);
  std::string header;  // the header, for a BCF output
  bool headerDone = false;
  std::string info, out;
  std::vector<std::string_view> fields;
  auto emit = [&](std::string_view out, uint64_t lineNumber = 0) {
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
      problem = "line " + std::to_string(lineNumber) + " cannot be read as a VCF record";
    } else {
      problem = BcfRecordProblem(bcf.Header, bcf.Record, lineNumber);
    }
    if (!problem.empty()) {
      common::PrintReadFailure(settings.VARFILE, problem);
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
    if (!bcf.Header || !bcf.Record) common::OutOfMemory();
    // Without its #CHROM line, or with a line htslib cannot take, the
    // header cannot become a BCF header.
    if (bcf_hdr_parse(bcf.Header, header.data()) != 0) {
      common::PrintReadFailure(settings.VARFILE, "its header cannot be read as a VCF header");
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
    if (done == Emitted::CannotWrite) common::PrintCannotWrite(path);
    return 1;
  };
  // A record line, kept until its value is made.
  struct Line {
    std::string Text;
    uint64_t Number = 0;
  };
  RecordWindow<Line> window;
  // Writes a record's line with its value in the INFO field.
  auto writeRecord = [&](const PendingRecord& record, std::string_view input, uint64_t number) {
    if (record.Alts.empty()) return emit(input, number);  // ALT "."
    size_t infoStart = 0;
    for (int tab = 0; tab < 7; ++tab) infoStart = common::FindNear(input, '\t', infoStart) + 1;
    const size_t infoEnd = std::min(common::FindNear(input, '\t', infoStart), input.size());
    ReplaceInfo(input.substr(infoStart, infoEnd - infoStart), record.Value, info);
    if (!toBcf) {
      // Text goes out in its pieces, without the line put together first.
      text.Write(input.substr(0, infoStart));
      text.Write(info);
      text.Write(input.substr(infoEnd));
      text.Put('\n');
      return Emitted::Written;
    }
    out.assign(input.substr(0, infoStart));
    out += info;
    out.append(input.substr(infoEnd));
    return emit(out, number);
  };
  auto writeWaiting = [&](const PendingRecord& record, const Line& line) {
    return writeRecord(record, line.Text, line.Number);
  };
  // One sample: its haplotypes' variants in one codon are applied together.
  bool oneSample = false;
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
      oneSample = std::count(input.begin(), input.end(), '\t') == 9;
    } else if (!input.empty()) {
      if (!infoWritten) {
        infoWritten = true;
        if ((done = startRecords()) != Emitted::Written) return stop(done);
      }
      // CHROM POS ID REF ALT QUAL FILTER INFO, then FORMAT and the sample.
      fields.clear();
      size_t start = 0;
      while (fields.size() < 10) {
        const size_t end = common::FindNear(input, '\t', start);
        fields.push_back(input.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
      }
      if (fields.size() < 8) {
        common::Print("Variant file does not contain sufficient fields.\n");
        return 1;
      }
      PendingRecord record = window.TakeRecord();
      record.Chr.assign(fields[0]);
      record.Pos = int64_t{common::DecimalToInt(fields[1])} - 1;
      record.Ref.assign(fields[3]);
      if (fields[4] != ".") SplitAlts(fields[4], record.Alts);
      if (oneSample && fields.size() == 10)
        PhasedAlleles(GenotypeText(fields[8], fields[9]), record.Haplotypes);
      const bool called = CallRecord(record, settings, annotator) == 0;
      // What waits is written first: the records before this one, or all
      // that precede a stopping message.
      if (!called || !window.Joins(record.Chr, record.Pos)) {
        done = window.Flush(settings, annotator, writeWaiting);
        if (!called) return done == Emitted::CannotWrite ? stop(done) : 1;
      }
      if (done == Emitted::Written && !oneSample) {
        done = window.WriteAlone(std::move(record), settings, annotator,
                                 [&](const PendingRecord& alone) {
                                   return writeRecord(alone, input, fin.LineNumber());
                                 });
      } else if (done == Emitted::Written) {
        Line line = window.TakePayload();
        line.Text.assign(input);
        line.Number = fin.LineNumber();
        window.Add(std::move(record), std::move(line));
      }
    }
    if (done != Emitted::Written) return stop(done);
  }
  {
    const Emitted done = window.Flush(settings, annotator, writeWaiting);
    if (done != Emitted::Written) return stop(done);
  }
  if (fin.ReadFailed()) {
    common::PrintReadFailure(settings.VARFILE, fin.FailureReason());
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
    common::OutputFinished(path);
  } else {
    closed = text.Close();
  }
  if (!closed) {
    common::PrintCannotWrite(path);
    return 1;
  }
  common::Print("!!!Hello World!!!\n");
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

int AnnotateVariantCalls(common::LineReader& fin, bool vcfText, const Settings& settings,
                         Annotator& annotator) {
  if (vcfText) return AnnotateVcfText(fin, settings, annotator);
  VcfFiles files;
  files.In = common::TakeBcf(fin, settings.VARFILE);
  if (files.In) files.Header = bcf_hdr_read(files.In);
  if (!files.Header) {
    common::PrintReadFailure(settings.VARFILE, fin.FailureReason());
    return 1;
  }
  const std::string& path = settings.OUTFILE;
  const char* mode = EndsWith(path, ".bcf")                       ? "wb"
                     : common::OutputFile::IsCompressedPath(path) ? "wz"
                                                                  : "w";
  files.Out = hts_open(path.c_str(), mode);
  if (!files.Out) {
    common::PrintCannotWrite(path);
    return 1;
  }
  common::OutputStarted(path);
  // The header's own definitions, before the annotation's line is added.
  const int definedIds = files.Header->n[BCF_DT_ID];
  bcf_hdr_remove(files.Header, BCF_HL_INFO, kInfoTag);
  if (bcf_hdr_append(files.Header, kInfoLine) != 0 || bcf_hdr_sync(files.Header) != 0 ||
      bcf_hdr_write(files.Out, files.Header) != 0) {
    common::PrintCannotWrite(path);
    return 1;
  }

  files.Record = bcf_init();
  int status;
  uint64_t recordNumber = 0;
  const bool oneSample = bcf_hdr_nsamples(files.Header) == 1;
  struct Owned {
    bcf1_t* Record = nullptr;
    Owned(bcf1_t* record) : Record(record) {}
    Owned(Owned&& other) noexcept : Record(std::exchange(other.Record, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept {
      std::swap(Record, other.Record);
      return *this;
    }
    ~Owned() {
      if (Record) bcf_destroy(Record);
    }
  };
  RecordWindow<Owned> window;
  auto writeRecord = [&](const PendingRecord& pending, Owned& owned) {
    bcf1_t* record = owned.Record;
    if (record->n_allele > 1 &&
        bcf_update_info_string(files.Header, record, kInfoTag, pending.Value.c_str()) != 0)
      return Emitted::CannotWrite;
    return bcf_write(files.Out, files.Header, record) == 0 ? Emitted::Written
                                                           : Emitted::CannotWrite;
  };
  int32_t* genotypes = nullptr;
  int genotypeRoom = 0;
  auto fail = [&](Emitted done) {
    free(genotypes);
    if (done == Emitted::CannotWrite) common::PrintCannotWrite(path);
    return 1;
  };
  while ((status = bcf_read(files.In, files.Header, files.Record)) == 0) {
    bcf1_t* record = files.Record;
    ++recordNumber;
    // A record that cannot be unpacked, or that names a contig, filter or
    // tag its header does not define (such as a header line htslib could
    // not parse), is corrupt: written out, it would take another line's
    // meaning, the annotation's own among them.
    if (bcf_unpack(record, BCF_UN_ALL) != 0 || record->errcode != 0 ||
        !DefinedByHeader(files.Header, record, definedIds)) {
      window.Flush(settings, annotator, writeRecord);
      common::PrintReadFailure(settings.VARFILE,
                               "record " + std::to_string(recordNumber) +
                                   " cannot be read, or refers to what its header does not define");
      return fail(Emitted::BadInput);
    }
    PendingRecord pending = window.TakeRecord();
    pending.Chr = bcf_seqname_safe(files.Header, record);
    pending.Pos = record->pos;
    pending.Ref = record->d.allele[0];
    for (int a = 1; a < record->n_allele; ++a) pending.Alts.emplace_back(record->d.allele[a]);
    // The sample's alleles, when its genotype is haploid or phased (htslib
    // marks the phase on each allele after the first).
    if (oneSample) {
      const int count = bcf_get_genotypes(files.Header, record, &genotypes, &genotypeRoom);
      bool phased = true;
      for (int k = 0; k < count && genotypes[k] != bcf_int32_vector_end; ++k) {
        if (k > 0 && !bcf_gt_is_phased(genotypes[k])) phased = false;
        pending.Haplotypes.push_back(bcf_gt_is_missing(genotypes[k]) ? -1
                                                                     : bcf_gt_allele(genotypes[k]));
      }
      if (!phased) pending.Haplotypes.clear();
    }
    const bool called = CallRecord(pending, settings, annotator) == 0;
    Emitted done = Emitted::Written;
    if (!called || !window.Joins(pending.Chr, pending.Pos)) {
      done = window.Flush(settings, annotator, writeRecord);
      if (!called) return fail(done == Emitted::CannotWrite ? done : Emitted::BadInput);
    }
    if (done == Emitted::Written) {
      window.Add(std::move(pending), Owned(bcf_dup(record)));
      if (!oneSample) done = window.Flush(settings, annotator, writeRecord);
    }
    if (done != Emitted::Written) return fail(done);
  }
  free(genotypes);
  genotypes = nullptr;
  if (const Emitted done = window.Flush(settings, annotator, writeRecord); done != Emitted::Written)
    return fail(done);
  if (status < -1 || CutShort(files.In)) {
    common::PrintReadFailure(settings.VARFILE, fin.FailureReason());
    return 1;
  }
  const int closed = hts_close(files.Out);
  files.Out = nullptr;
  common::OutputFinished(path);
  if (closed != 0) {
    common::PrintCannotWrite(path);
    return 1;
  }
  common::Print("!!!Hello World!!!\n");
  return 0;
}

}  // namespace mervick
