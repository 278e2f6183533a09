// The PDF/A parts of a document: the sRGB output intent with its ICC profile, the XMP metadata
// packet, the marked-content and structure entries and the file identifier.
#include <cmath>
#include <cstring>
#include <vector>

#include "report/KesPdf_internal.h"
#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_Hash.h"
#include "textlib/KesCommons_Numbers.h"

namespace kes {

namespace {

// Builds an ICC version 2.1 display profile of sRGB (ICC.1:2001-04): the D50 white point, the
// sRGB primaries adapted to D50 (Bradford) and the sRGB transfer curve as a 64-entry table.
class TIccBuilder {
 public:
  // The profile is laid out as a 128-byte header, the tag count, the tag table and then the tag
  // data. Header and table are reserved as zeros and filled in once offsets and total size are
  // known. With nine tags the data begins at 128 + 4 + 9 * 12 = 240.
  std::vector<uint8_t> Build() {
    struct Tag {
      const char* sig;
      // Left empty for a tag that uses the red curve's data.
      std::vector<uint8_t> data;
    };
    std::vector<uint8_t> trc = Curve();
    std::vector<Tag> tags = {
        {"desc", Desc("sRGB IEC61966-2.1")},
        {"cprt", Text("No copyright, use freely")},
        {"wtpt", XYZ(0.9642, 1.0, 0.8249)},
        {"rXYZ", XYZ(0.4361, 0.2225, 0.0139)},
        {"gXYZ", XYZ(0.3851, 0.7169, 0.0971)},
        {"bXYZ", XYZ(0.1431, 0.0606, 0.7141)},
        {"rTRC", trc},
        {"gTRC", {}},
        {"bTRC", {}},
    };
    out_.assign(128, 0);
    U32(static_cast<uint32_t>(tags.size()));
    const size_t table = out_.size();
    // The table must have its full size before any data is appended, because the offsets count
    // from the start of the profile.
    out_.resize(table + 12 * tags.size());
    size_t trcOffset = 0;
    for (size_t i = 0; i < tags.size(); ++i) {
      size_t offset, size;
      if (tags[i].data.empty()) {
        offset = trcOffset;  // the three curves share one table
        size = trc.size();
      } else {
        while (out_.size() % 4 != 0) out_.push_back(0);
        // Tag data begins on a multiple of four, as ICC requires. The size stored in the table
        // leaves the padding out.
        offset = out_.size();
        size = tags[i].data.size();
        out_.insert(out_.end(), tags[i].data.begin(), tags[i].data.end());
        // Index 6 is rTRC in the list above. It has to come before gTRC and bTRC, which take this
        // offset, and a tag inserted ahead of it would need this number changed.
        if (i == 6) trcOffset = offset;
      }
      Put(table + 12 * i, Sig(tags[i].sig));
      Put(table + 12 * i + 4, static_cast<uint32_t>(offset));
      Put(table + 12 * i + 8, static_cast<uint32_t>(size));
    }
    while (out_.size() % 4 != 0) out_.push_back(0);
    // The first header field is the size of the whole profile, so it can be set only after the
    // final padding.
    Put(0, static_cast<uint32_t>(out_.size()));
    Put(8, 0x02100000);  // version 2.1
    Put(12, Sig("mntr"));
    Put(16, Sig("RGB "));
    Put(20, Sig("XYZ "));
    // A fixed date and not the current one, so the profile has the same bytes on every run.
    const uint16_t date[6] = {2026, 1, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
      out_[24 + 2 * i] = static_cast<uint8_t>(date[i] >> 8);
      out_[25 + 2 * i] = static_cast<uint8_t>(date[i]);
    }
    Put(36, Sig("acsp"));
    // The illuminant in the header is D50 and repeats the values of the wtpt tag.
    Put(68, Fixed(0.9642));
    Put(72, Fixed(1.0));
    Put(76, Fixed(0.8249));
    return out_;
  }

 private:
  // Packs four characters with the first in the highest byte: "RGB " becomes 0x52474220. Shorter
  // names need trailing spaces, as four characters are read.
  static uint32_t Sig(const char* s) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint8_t(s[3]);
  }
  // Sixteen bits before the binary point and sixteen after it: 1.0 gives 0x00010000 and 0.9642
  // gives 63190, or 0xF6D6. Going through a signed integer keeps negative values in two's
  // complement.
  static uint32_t Fixed(double v) { return static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536))); }
  static void Append32(std::vector<uint8_t>& v, uint32_t x) {
    // The high byte goes first whatever the byte order of the machine, as ICC files require.
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
  }
  void U32(uint32_t x) { Append32(out_, x); }
  // Overwrites four bytes that must already exist; it does not lengthen the buffer.
  void Put(size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) out_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (24 - 8 * i));
  }
  static std::vector<uint8_t> XYZ(double x, double y, double z) {
    std::vector<uint8_t> v;
    Append32(v, Sig("XYZ "));
    Append32(v, 0);
    Append32(v, Fixed(x));
    Append32(v, Fixed(y));
    Append32(v, Fixed(z));
    return v;
  }
  static std::vector<uint8_t> Text(const char* s) {
    std::vector<uint8_t> v;
    Append32(v, Sig("text"));
    Append32(v, 0);
    for (const char* p = s; *p; ++p) v.push_back(static_cast<uint8_t>(*p));
    v.push_back(0);
    return v;
  }
  static std::vector<uint8_t> Desc(const char* s) {
    std::vector<uint8_t> v;
    Append32(v, Sig("desc"));
    Append32(v, 0);
    // The count includes the terminating zero, which the loop also copies: 17 characters give 18.
    const size_t n = std::char_traits<char>::length(s) + 1;
    Append32(v, static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(s[i]));
    Append32(v, 0);  // Unicode language
    Append32(v, 0);  // Unicode count
    v.push_back(0);  // ScriptCode code (2 bytes)
    v.push_back(0);
    v.push_back(0);  // ScriptCode count
    // This field has a fixed length of 67 bytes and must be present even when its count is 0.
    v.insert(v.end(), 67, 0);
    return v;
  }
  // The sRGB transfer function (IEC 61966-2-1) sampled at 64 points.
  static std::vector<uint8_t> Curve() {
    constexpr int kPoints = 64;
    std::vector<uint8_t> v;
    Append32(v, Sig("curv"));
    Append32(v, 0);
    Append32(v, kPoints);
    for (int i = 0; i < kPoints; ++i) {
      // Dividing by 63 puts the first sample at exactly 0 and the last at exactly 1, so the table
      // runs from 0 to 65535. The second sample, 1/63, is on the straight part and gives 81.
      const double x = i / double(kPoints - 1);
      const double y = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
      const auto u = static_cast<uint16_t>(std::lround(y * 65535));
      v.push_back(static_cast<uint8_t>(u >> 8));
      v.push_back(static_cast<uint8_t>(u));
    }
    return v;
  }

  std::vector<uint8_t> out_;
};

// The text with the XML specials replaced, so that any title keeps the packet well-formed.
RawUTF8 XmlEscape(const RawUTF8& s) {
  // The result is built apart from the input, so an inserted ampersand is not replaced again.
  // Bytes of multi-byte UTF-8 characters match none of the cases and pass unchanged.
  RawUTF8 r;
  for (char c : s) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      default: r += c;
    }
  }
  return r;
}

RawUTF8 InfoUTF8(TPdfDictionary* info, const char* key) {
  // A missing entry, or one of another type, gives an empty text, and the XMP element is then
  // written without content.
  if (auto* t = info->ValueAs<TPdfTextUTF8>(key)) return t->Value();
  return {};
}

}  // namespace

const std::vector<uint8_t>& SRGBIccProfile() {
  // Built on the first call and kept for the life of the program, so documents share one copy and
  // the returned reference stays valid.
  static const std::vector<uint8_t> profile = TIccBuilder().Build();
  return profile;
}

void TPdfDocument::CreatePdfA() {
  // Raises an older version to 1.4 and leaves a newer one as it is.
  if (fFileFormat < pdf14) fFileFormat = pdf14;
  TPdfDictionary* catalog = FRoot->Data();
  FOutputIntents = new TPdfArray(FXref);
  auto* intent = new TPdfDictionary(FXref);
  intent->AddItemName("Type", "OutputIntent");
  intent->AddItemName("S", "GTS_PDFA1");
  intent->AddItemText("OutputConditionIdentifier", "sRGB");
  intent->AddItemText("RegistryName", "http://www.color.org");
  auto* icc = new TPdfStream(this);
  // The number of colour components, which must agree with the RGB profile written below.
  icc->Attributes()->AddItem("N", 3);
  const std::vector<uint8_t>& profile = SRGBIccProfile();
  icc->Writer().Add(profile.data(), static_cast<ptrdiff_t>(profile.size()));
  // The stream entered the cross-reference table when it was constructed, so the intent holds a
  // reference. The intent itself has no number and is written inside the array, which owns it.
  intent->AddItem("DestOutputProfile", icc);
  FOutputIntents->AddItem(intent);
  // The array is direct, so from here on the catalog owns it and FOutputIntents is just a way to
  // reach it.
  catalog->AddItem("OutputIntents", FOutputIntents);
  FMetaData = new TPdfStream(this);
  FMetaData->SetFilter({});  // the packet stays readable as it is
  FMetaData->Attributes()->AddItemName("Subtype", "XML");
  FMetaData->Attributes()->AddItemName("Type", "Metadata");
  catalog->AddItem("Metadata", FMetaData);
  catalog->AddItem("MarkInfo", new TPdfRawText("<</Marked true>>"));
  FStructTree = new TPdfDictionary(FXref);
  catalog->AddItem("StructTreeRoot", FStructTree);
}

RawUTF8 TPdfDocument::XmpMetadata() const {
  // The values are read from the Info dictionary at the time of the call, so it must be complete
  // by then. PDF/A expects the packet and that dictionary to agree.
  TPdfDictionary* info = FInfo->Data();
  auto date = [](TDateTime d) { return DateTimeToIso8601(d, true, 'T', false) + "Z"; };
  RawUTF8 x;
  // The three bytes in the begin attribute are the UTF-8 byte order mark, which tells a program
  // scanning the file how the packet is encoded.
  x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"KesPdf\">\n";
  x += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
  x += "<xmp:CreateDate>" + date(FInfo->GetCreationDate()) + "</xmp:CreateDate>\n";
  x += "<xmp:ModifyDate>" + date(FInfo->GetModDate()) + "</xmp:ModifyDate>\n";
  x += "<xmp:CreatorTool>" + XmlEscape(InfoUTF8(info, "Creator")) + "</xmp:CreatorTool>\n";
  x += "</rdf:Description>\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n";
  x += "<dc:format>application/pdf</dc:format>\n";
  x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlEscape(InfoUTF8(info, "Title")) +
       "</rdf:li></rdf:Alt></dc:title>\n";
  // XMP defines the creator as an ordered list. The Author text goes in as one item, even if it
  // names several people.
  x += "<dc:creator><rdf:Seq><rdf:li>" + XmlEscape(InfoUTF8(info, "Author")) + "</rdf:li></rdf:Seq></dc:creator>\n";
  x += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlEscape(InfoUTF8(info, "Subject")) +
       "</rdf:li></rdf:Alt></dc:description>\n";
  x += "</rdf:Description>\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n";
  x += "<pdf:Keywords>" + XmlEscape(InfoUTF8(info, "Keywords")) + "</pdf:Keywords>\n";
  x += "<pdf:Producer>" + XmlEscape(InfoUTF8(info, "Producer")) + "</pdf:Producer>\n";
  x += "</rdf:Description>\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n";
  // fPDFA indexes both PDFAPART and PDFACONFORMANCE, so the two tables must keep the order of its
  // values.
  x += "<pdfaid:part>" + std::to_string(PDFAPART[fPDFA]) + "</pdfaid:part>\n";
  x += "<pdfaid:conformance>" + RawUTF8(1, PDFACONFORMANCE[fPDFA]) + "</pdfaid:conformance>\n";
  x += "</rdf:Description>\n";
  x += "</rdf:RDF>\n";
  x += "</x:xmpmeta>\n";
  x += "<?xpacket end=\"w\"?>";
  return x;
}

}  // namespace kes
