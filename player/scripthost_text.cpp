// The player's side of the text-frame built-ins: edits of the paragraphs of a frame's working
// copy through the text engine's paragraph records. Positions count the characters of a
// paragraph; format tokens and the marks beside them take no position, so that an edit never
// splits a token and the formatting around an edited range stays where it was.

#include <algorithm>
#include <string>
#include <vector>

#include "player/playframe.h"
#include "player/scripthost.h"
#include "text/charset_driver.h"
#include "text/inline_items.h"
#include "text/text_objects.h"
#include "text/token_stream.h"

namespace {

// The longest formula text a script hands in, in units.
constexpr size_t kMaxFormulaUnits = 10239;

ShapeTxtFRAME* TextFrameOf(PlayNODE* node) {
  if (!node || node->ClassCode() != kClassShapeTxtFRAME) return nullptr;
  return dynamic_cast<ShapeTxtFRAME*>(node->GetShape());
}

// Units that take no character position: the empty units, the format tokens and the marks
// (phonetic and annotation marks, field hooks) that only qualify the text around them.
bool TakesNoPosition(uint16_t unit) {
  switch (unit) {
    case 0: case 1: case 2: case 3: case kGroupPhoneticEnd:
    case kTokenPhonetic: case kTokenMark: case kTokenCountedMark: case kGroupAnnotation:
    case kTokenFieldHook: case kTokenClassMark:
      return true;
    default: return IsFormatToken(unit);
  }
}

// One character of a paragraph: its units' offset in the text and their count (a character
// unit, a line break or tab, or a whole group or inline object).
struct CharSPAN {
  int32_t offset;
  int32_t length;
};

std::vector<CharSPAN> CharactersOf(const ParaGRAPH& p) {
  std::vector<CharSPAN> chars;
  const uint16_t* first = p.Text();
  const uint16_t* limit = p.TextEnd();
  for (const uint16_t* at = first; at < limit;) {
    const uint16_t* end = TextTokenEnd(at, limit);
    // A token cut by the paragraph's end runs to the end (read from damaged data).
    if (!end || end <= at) end = limit;
    if (!TakesNoPosition(*at)) chars.push_back({int32_t(at - first), int32_t(end - at)});
    at = end;
  }
  return chars;
}

// The paragraph numbered `para` (1-based) over all sections in order, or null.
ParaGRAPH* NthParagraph(StringINFO& text, int32_t para, ParaSECTION** section) {
  int32_t n = 0;
  for (ParaSECTION* s = text.sections.First(); s; s = ReadWriteLIST<ParaSECTION>::Next(s))
    for (ParaGRAPH* p = s->paragraphs.First(); p; p = ReadWriteLIST<ParaGRAPH>::Next(p))
      if (++n == para) {
        if (section) *section = s;
        return p;
      }
  return nullptr;
}

// The paragraph an edit works on: a frame without text gets one section with one empty
// paragraph, and a number past the last paragraph appends one empty paragraph (in the format of
// the last one). Null when the frame cannot hold text.
ParaGRAPH* ParagraphToEdit(ShapeTxtFRAME& frame, int32_t para, ParaSECTION** section) {
  FrameTxtINFO* info = frame.EnsureTextInfo(0);
  if (!info) return nullptr;
  if (!info->text) {
    info->text = std::make_unique<StringINFO>();
    info->text->owner = &frame;
  }
  StringINFO& text = *info->text;
  if (!text.sections.First()) text.sections.AppendNew()->paragraphs.AppendNew();
  if (ParaGRAPH* p = NthParagraph(text, para, section)) return p;
  ParaSECTION* last = text.sections.Last();
  ParaGRAPH* previous = nullptr;
  for (ParaSECTION* s = last; s && !previous; s = static_cast<ParaSECTION*>(s->prev)) previous = s->paragraphs.Last();
  ParaGRAPH* p = last->paragraphs.AppendNew();
  if (previous) p->formatId = previous->formatId;
  *section = last;
  return p;
}

// A script's text as text units: control characters other than CR are spaces, CR LF is a space
// and a line break, a lone CR a line break.
std::u16string TextUnitsOfScript(const std::string& text) {
  const std::u16string units = TextUnitsFromMultiByte(text);
  std::u16string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u == 13 && i + 1 < units.size() && units[i + 1] == 10) {
      out.push_back(u' ');
      out.push_back(char16_t(kUnitLineBreak));
      ++i;
    } else if (u == 13) {
      out.push_back(char16_t(kUnitLineBreak));
    } else {
      out.push_back(u >= 1 && u < 32 ? u' ' : u);
    }
  }
  return out;
}

// Replaces the characters first .. first + count - 1 (0-based) one by one by the units; fewer
// units delete the rest of the range, more are inserted right after its last character (or at
// the character `first`, or the paragraph's end, for an empty range). Format tokens between the
// characters stay.
std::vector<uint16_t> ReplacedCharacters(const ParaGRAPH& p, int32_t first, int32_t count, const std::u16string& units) {
  const std::vector<CharSPAN> chars = CharactersOf(p);
  const int32_t total = int32_t(chars.size());
  first = std::min(first, total);
  const int32_t last = first + std::min(std::max(count, 0), total - first);  // one past the range
  const uint16_t* text = p.Text();
  std::vector<uint16_t> out;
  out.reserve(size_t(p.textLength) + units.size());
  auto copy = [&](int32_t from, int32_t to) { out.insert(out.end(), text + from, text + to); };
  const int32_t insertAt = last > first ? chars[size_t(last - 1)].offset + chars[size_t(last - 1)].length
                           : first < total ? chars[size_t(first)].offset
                                           : p.textLength;
  int32_t copied = 0;  // units of the old text copied or dropped so far
  size_t used = 0;
  for (int32_t k = first; k < last; ++k) {
    copy(copied, chars[size_t(k)].offset);
    if (used < units.size()) out.push_back(units[used++]);
    copied = chars[size_t(k)].offset + chars[size_t(k)].length;
  }
  copy(copied, insertAt);
  copied = std::max(copied, insertAt);
  out.insert(out.end(), units.begin() + std::ptrdiff_t(used), units.end());
  copy(copied, p.textLength);
  return out;
}

bool SetParagraphText(ParaGRAPH& p, const std::vector<uint16_t>& units) {
  return p.ReplaceText(0, p.textLength, units.data(), int32_t(units.size())) == 1;
}

}  // namespace

int PlayFrameSCRIPTHOST::ChangeText(PlayNODE* node, int32_t para, int32_t pos, int32_t count, const std::string& text,
                                    int refresh) {
  ShapeTxtFRAME* frame = TextFrameOf(node);
  if (!frame || para < 1 || pos < 1) return 0;
  const RECT before = frame_->GetNodeRedrawRect(node);
  ParaSECTION* section = nullptr;
  ParaGRAPH* p = ParagraphToEdit(*frame, para, &section);
  if (!p) return 0;
  if (!SetParagraphText(*p, ReplacedCharacters(*p, pos - 1, count, TextUnitsOfScript(text)))) return 0;
  if (CharactersOf(*p).empty()) {
    section->paragraphs.Unlink(p);
    delete p;
  }
  frame->InvalidateLayout();
  RepaintChange(node, before, true, refresh);
  return 1;
}

int PlayFrameSCRIPTHOST::ChangeTextByFormula(PlayNODE* node, int32_t para, int32_t pos, int32_t count,
                                             const std::string& formula, int refresh) {
  ShapeTxtFRAME* frame = TextFrameOf(node);
  if (!frame || para < 1 || pos < 1) return 0;
  const RECT before = frame_->GetNodeRedrawRect(node);
  ParaSECTION* section = nullptr;
  ParaGRAPH* p = ParagraphToEdit(*frame, para, &section);
  if (!p) return 0;
  std::u16string units = TextUnitsFromMultiByte(formula);
  if (units.size() > kMaxFormulaUnits) units.resize(kMaxFormulaUnits);
  std::vector<uint16_t> group;
  {
    const TechObjINFO record(std::move(units));
    MakeFormulaToken(group, record);
  }
  // The group goes before character pos (or at the paragraph's end); then the count characters
  // after it go.
  const std::vector<CharSPAN> chars = CharactersOf(*p);
  const int32_t first = std::min(pos - 1, int32_t(chars.size()));
  const int32_t at = first < int32_t(chars.size()) ? chars[size_t(first)].offset : p->textLength;
  const uint16_t* text = p->Text();
  std::vector<uint16_t> out(text, text + at);
  out.insert(out.end(), group.begin(), group.end());
  int32_t copied = at;
  const int32_t last = first + std::min(std::max(count, 0), int32_t(chars.size()) - first);
  for (int32_t k = first; k < last; ++k) {
    out.insert(out.end(), text + copied, text + chars[size_t(k)].offset);
    copied = chars[size_t(k)].offset + chars[size_t(k)].length;
  }
  out.insert(out.end(), text + copied, text + p->textLength);
  if (!SetParagraphText(*p, out)) return 0;
  frame->InvalidateLayout();
  RepaintChange(node, before, true, refresh);
  return 1;
}

bool PlayFrameSCRIPTHOST::SearchText(PlayNODE* node, int32_t* para, int32_t* pos, const std::string& text) {
  ShapeTxtFRAME* frame = TextFrameOf(node);
  StringINFO* info = frame ? frame->Text() : nullptr;
  const std::u16string wanted = TextUnitsFromMultiByte(text);
  if (!info || wanted.empty() || *para < 1 || *pos < 1) return false;
  ParaSECTION* section = nullptr;
  ParaGRAPH* p = NthParagraph(*info, *para, &section);
  if (!p || *pos > int32_t(CharactersOf(*p).size())) return false;
  int32_t from = *pos - 1;
  for (int32_t number = *para; p; p = NthParagraph(*info, ++number, &section), from = 0) {
    const std::vector<CharSPAN> chars = CharactersOf(*p);
    const uint16_t* units = p->Text();
    // A character matches a unit when it is that one unit; a group or object matches none.
    auto matches = [&](size_t k, char16_t u) { return chars[k].length == 1 && units[chars[k].offset] == u; };
    // A match never starts at the paragraph's last character.
    for (int32_t start = from; start + 1 < int32_t(chars.size()); ++start) {
      if (size_t(start) + wanted.size() > chars.size()) break;
      size_t i = 0;
      while (i < wanted.size() && matches(size_t(start) + i, wanted[i])) ++i;
      if (i == wanted.size()) {
        *para = number;
        *pos = start + 1;
        return true;
      }
    }
  }
  return false;
}

std::string PlayFrameSCRIPTHOST::GetParaText(PlayNODE* node, int32_t para) {
  ShapeTxtFRAME* frame = TextFrameOf(node);
  StringINFO* info = frame ? frame->Text() : nullptr;
  ParaGRAPH* p = info && para >= 1 ? NthParagraph(*info, para, nullptr) : nullptr;
  if (!p) return {};
  std::vector<uint16_t> plain;
  if (!ExtractPlainText(plain, p->Text(), p->TextEnd())) return {};
  std::u16string units;
  for (uint16_t u : plain) {
    if (u == 0) break;
    units.push_back(char16_t(u));
  }
  return MultiByteFromTextUnits(units);
}
