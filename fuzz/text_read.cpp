// Stored text. The first byte chooses the reader: 0 the units of one paragraph (a u16 attribute
// count, then units) through the validator and every bounded walker; 1 a text (StringINFO);
// 2 a text frame (class 320); 3 a graphic text (321); 4 a hot-text range (130). Readers 1-4
// take a u32 file version next and then the stored form. What reads is written again, copied,
// and its paragraphs typeset and walked forward and back.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "model/classfactory.h"
#include "model/titlefile.h"
#include "model/titlestream.h"
#include "shapes/shape_classes.h"
#include "text/text_objects.h"
#include "text/token_stream.h"
#include "text/typesetting.h"

namespace {

void WalkUnits(std::vector<uint16_t>& units, size_t attributes) {
  uint16_t* first = units.data();
  uint16_t* end = first + units.size();
  std::vector<uint16_t> plain;
  ExtractPlainText(plain, first + attributes, end);
  for (const uint16_t* p = first + attributes; p && p < end; p = SkipLayoutTokens(p, end)) {
    const uint16_t* next = NextTextToken(const_cast<uint16_t*>(p), end);
    if (!next) break;
    SkipAnnotationMarks(p, end);
    SkipFormatTokens(p, end);
    p = next;
  }
  for (const uint16_t* p = end; p && p > first;) {
    SkipTokensBack(p, first);
    SkipAnnotationTokensBack(p, first);
    SkipFormatTokensBack(p, first);
    p = PrevTextToken(p, first);
  }
}

void WalkText(const StringINFO* text) {
  if (!text) return;
  TextPlainUnits(*text);
  for (ParaSECTION* s = text->sections.First(); s; s = ReadWriteLIST<ParaSECTION>::Next(s)) {
    int32_t left[8], right[8];
    if (s->ColumnCount() <= 8) s->ColumnPositions(0, 1000, left, right);
    for (ParaGRAPH* p = s->paragraphs.First(); p; p = ReadWriteLIST<ParaGRAPH>::Next(p)) {
      static SorrelDocINFO doc;
      TypesetSTATUS state;
      state.BeginParagraph(*p, doc.paraFormats, &doc.standardStyles, false);
      state.ApplyTextTokens(p->Text(), p->TextEnd());
      std::vector<uint16_t> units(p->buffer.begin(), p->buffer.begin() + p->attributeCount + p->textLength);
      WalkUnits(units, size_t(p->attributeCount));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = (RegisterShapeClasses(), RegisterTextClasses(), true);
  (void)registered;
  if (size < 1) return 0;
  const uint8_t reader = data[0];
  if (reader == 0) {
    if (size < 3) return 0;
    size_t attributes = size_t(data[1] | (data[2] << 8));
    std::vector<uint16_t> units((size - 3) / 2);
    if (!units.empty()) std::memcpy(units.data(), data + 3, units.size() * 2);
    if (attributes > units.size()) attributes = units.size();
    if (ValidateParagraphUnits(units.data(), attributes, units.size() - attributes) == ParaDAMAGE::kNone)
      WalkUnits(units, attributes);
    else
      WalkUnits(units, 0);  // the bounded walkers hold on damaged units too
    return 0;
  }
  if (size < 5 || reader > 4) return 0;
  uint32_t version;
  std::memcpy(&version, data + 1, 4);
  MemoryFILE file(data + 5, size - 5);
  TitleSTREAM stream(&file, false, version);
  if (reader == 1) {
    StringINFO text;
    try {
      text.Serialize(stream);
    } catch (const TitleERROR&) {
      return 0;
    }
    WalkText(&text);
    std::unique_ptr<StringINFO> copy(text.Duplicate());
    MemoryFILE out;
    TitleSTREAM writer(&out, true);
    text.Serialize(writer);
    return 0;
  }
  const uint16_t codes[] = {kClassShapeTxtFRAME, kClassGraphTEXT, kClassHotTXT};
  const uint16_t code = codes[reader - 2];
  std::unique_ptr<ScriptBASE> object(CreateByClassCode(code));
  try {
    object->SerializeStream(stream);
  } catch (const TitleERROR&) {
    return 0;
  }
  std::unique_ptr<ScriptBASE> copy(CreateByClassCode(code));
  copy->CopyFrom(*object);
  if (auto* frame = dynamic_cast<ShapeTxtFRAME*>(copy.get())) WalkText(frame->Text());
  MemoryFILE out;
  TitleSTREAM writer(&out, true);
  copy->SerializeStream(writer);
  return 0;
}
