/*
 * Builds a title from a line-based text description. ReadTitleSource joins continuation lines,
 * splits each logical line into words and gives them to SourceREADER::Item, which picks a handler
 * by the first word. The handlers create pages and objects through the title builder, then pass
 * the remaining Property=value words to SetProperties, which finds the owner of each name and lets
 * SetPath walk down to the field that SetLeaf converts and stores. Order matters: objects go to
 * the latest page, and a parent page must appear above its children. Errors travel back as text,
 * and the line number is added at the top.
 */
#include "tests/titles/title_source.h"

#include <charconv>
#include <initializer_list>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

#include "model/actions.h"
#include "model/classfactory.h"
#include "model/pagetree.h"
#include "model/scriptarray.h"
#include "parts/drawpart.h"
#include "shapes/shaperect.h"
#include "text/text_objects.h"
#include "text/token_stream.h"

namespace {

struct ClassNAME {
  std::string_view name;
  uint16_t code;
};

// The object kinds of an object line: shapes with a box.
constexpr ClassNAME kObjectKinds[] = {
    {"rect", kClassShapeRECT},     {"roundrect", kClassShapeRoundRECT}, {"ellipse", kClassShapeELLIPSE},
    {"image", kClassShapeIMAGE},   {"sound", kClassObjectSOUND},        {"button", kClassShapeBUTTON},
    {"frame", kClassObjectFRAME},
};

// The classes a sub object (an effect step's Switch) may be given, by the model's names.
constexpr ClassNAME kSwitchClasses[] = {
    {"SimpleOFFSET", kClassSimpleOFFSET}, {"SimpleAPPEAR", kClassSimpleAPPEAR}, {"SimpleERASE", kClassSimpleERASE},
    {"SimpleFLASH", kClassSimpleFLASH},   {"SimpleMOVE", kClassSimpleMOVE},     {"SimpleDELAY", kClassSimpleDELAY},
    {"SimpleCOMMAND", kClassSimpleCOMMAND}, {"SimpleROTATE", kClassSimpleROTATE}, {"SimplePRINT", kClassSimplePRINT},
};

// Matches the exact spelling. 0 stands for an unknown name, so no table entry may use it as a
// code.
template <size_t N>
uint16_t CodeOf(const ClassNAME (&table)[N], std::string_view name) {
  for (const ClassNAME& c : table)
    if (c.name == name) return c.code;
  return 0;
}

// A line's words; quotes group blanks into one word and are dropped, escapes inside them resolved.
bool SplitWords(std::string_view line, std::vector<std::string>* words, std::string* error) {
  std::string word;
  // inWord is kept apart from word being empty, so that "" still counts as a word.
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < line.size()) {
        // Resolves \n and \t; another escaped character stands for itself, which is how \" puts a
        // quote inside quotes. Outside quotes a backslash is an ordinary character.
        const char e = line[++i];
        word += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      } else {
        word += c;
      }
    } else if (c == '"') {
      // A quote may open in the middle of a word: text="a b" becomes the single word text=a b.
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) {
    *error = "a quote is not closed";
    return false;
  }
  if (inWord) words->push_back(word);
  return true;
}

// Accepts decimal, 0x hexadecimal and #RRGGBB, and the whole text must be used up. *out is written
// on success only.
bool ParseInt(std::string_view text, int32_t* out) {
  int64_t value = 0;
  int base = 10;
  bool negative = false;
  if (!text.empty() && text[0] == '#') {
    // #RRGGBB: a colour as it is written, stored with red in the low byte.
    uint32_t rgb = 0;
    // Six hex digits are required. #FF8000 is read as 0xFF8000 and stored as 0x0080FF.
    if (text.size() != 7 || std::from_chars(text.data() + 1, text.data() + 7, rgb, 16).ptr != text.data() + 7)
      return false;
    *out = int32_t(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
    return true;
  }
  // The sign is removed by hand so that the 0x prefix can be recognised behind it: -0x10 gives
  // -16.
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  if (negative) value = -value;
  // Signed and unsigned 32-bit values are both allowed, so a mask such as 0xFFFFFFFF passes and is
  // stored as -1.
  if (value < INT32_MIN || value > UINT32_MAX) return false;
  *out = int32_t(uint32_t(value));
  return true;
}

// Converts the text according to the row's type. Each branch checks the value before it stores
// anything, so a refused value leaves the property as it was.
bool SetLeaf(ScriptBASE& object, const PropertyDESC& row, const std::string& value, std::string* error) {
  if (row.type == kPropInt) {
    // Through the model's setter, which takes the stored eighths of "_" fields in pixels.
    int32_t v = 0;
    if (!ParseInt(value, &v)) {
      *error = "not an integer: " + value;
      return false;
    }
    object.SetInt(row.name, v);
  } else if (row.type == kPropDouble) {
    char* end = nullptr;
    const double d = std::strtod(value.c_str(), &end);
    // The empty text is tested separately, because strtod then stops at the terminating NUL, just
    // as it does after a complete number.
    if (value.empty() || *end) {
      *error = "not a number: " + value;
      return false;
    }
    *row.Get<PropertyDESC::DoubleMember>(object) = d;
  } else if (row.type == kPropString || row.type == kPropFileName) {
    *row.Get<PropertyDESC::StringMember>(object) = value;
  } else if (row.type == kPropIntArray) {
    auto array = std::make_unique<IntARRAY>();
    std::stringstream items(value);
    // An empty value gives an empty array, and "1,2," gives two items, but the gap in "1,,2" is
    // refused by ParseInt.
    for (std::string item; std::getline(items, item, ',');) {
      int32_t v = 0;
      if (!ParseInt(item, &v)) {
        *error = "not an integer list: " + value;
        return false;
      }
      array->push_back(v);
    }
    *row.Get<PropertyDESC::IntArrayMember>(object) = std::move(array);
  } else if (row.type == kPropSubObject) {
    const uint16_t code = CodeOf(kSwitchClasses, value);
    // accepts is optional; a row without it takes any class in kSwitchClasses.
    if (!code || (row.accepts && !row.accepts(code))) {
      *error = std::string(row.name) + " cannot hold " + value;
      return false;
    }
    row.Get<PropertyDESC::SwitchMember>(object)->SetCode(code);
  } else {
    *error = std::string(row.name) + " is not a value: name one of its members";
    return false;
  }
  return true;
}

// `path` from its first name on: Name, Name.Rest, Name[i].Rest.
bool SetPath(ScriptBASE& object, std::string_view path, const std::string& value, std::string* error) {
  // Each call consumes one name and recurses on the object it leads to. For A[0].B, name is A and
  // rest is [0].B; after the index, rest is .B and the next call receives B.
  const size_t cut = path.find_first_of(".[");
  const std::string name(path.substr(0, cut));
  const PropertyDESC* row = object.FindProp(name);
  if (!row) {
    *error = "no property " + name;
    return false;
  }
  if (cut == std::string_view::npos) return SetLeaf(object, *row, value, error);
  std::string_view rest = path.substr(cut);
  ScriptBASE* inner = nullptr;
  if (rest[0] == '[') {
    const size_t close = rest.find(']');
    int32_t index = -1;
    if (row->type != kPropScriptArray || close == std::string_view::npos ||
        !ParseInt(rest.substr(1, close - 1), &index) || index < 0) {
      *error = "not an element of a script array: " + std::string(path);
      return false;
    }
    auto& array = *row->Get<PropertyDESC::ScriptArrayMember>(object);
    if (!array) array = std::make_unique<ScriptARRAY>(row->elementClass);
    // An index equal to the size appends one element, so [0], then [1] builds an array step by
    // step. On an array of one element, [2] adds nothing.
    if (index == array->GetSize() && row->elementClass) array->Add(CreateByClassCode(row->elementClass));
    inner = array->GetAt(index);
    if (!inner) {
      *error = "elements of " + name + " are made in order from [0]";
      return false;
    }
    rest.remove_prefix(close + 1);
    if (rest.empty() || rest[0] != '.') {
      *error = "name a member of " + std::string(path);
      return false;
    }
  } else if (row->type == kPropSubObject) {
    // The sub object's class comes from an earlier Name=Class word, so that word has to precede
    // the ones that set its members.
    inner = row->Get<PropertyDESC::SwitchMember>(object)->object.get();
    if (!inner) {
      *error = "give " + name + " its class first";
      return false;
    }
  } else if (row->type >= kPropFirstObject) {
    // An empty slot is filled on first use. For these rows the type value is itself the class code
    // to create.
    ObjectSLOT& slot = *row->Get<PropertyDESC::ObjectMember>(object);
    if (!slot) slot.reset_base(CreateByClassCode(row->type));
    inner = slot.get_base();
  }
  // Reached by plain values such as integers, and by slots for which no object could be made.
  if (!inner) {
    *error = name + " has no members";
    return false;
  }
  return SetPath(*inner, rest.substr(1), value, error);
}

bool SplitProperty(const std::string& word, std::string* path, std::string* value, std::string* error) {
  // Splits at the first '=', so the value may contain more of them or be empty.
  const size_t eq = word.find('=');
  if (eq == std::string::npos || eq == 0) {
    *error = "expected Property=value: " + word;
    return false;
  }
  *path = word.substr(0, eq);
  *value = word.substr(eq + 1);
  return true;
}

// Every Property=value word from `first` on, each set on the first of `targets` that has it.
// A name two targets both have is refused: a reader could not tell which one is meant.
bool SetProperties(const std::vector<std::string>& words, size_t first, std::vector<ScriptBASE*> targets,
                   std::string* error) {
  // Words are applied in order. When one fails, those before it stay set.
  for (size_t i = first; i < words.size(); ++i) {
    std::string path, value;
    if (!SplitProperty(words[i], &path, &value, error)) return false;
    // Ownership is decided by the first name of the path alone; SetPath checks the rest.
    const std::string name = path.substr(0, path.find_first_of(".["));
    ScriptBASE* target = nullptr;
    for (ScriptBASE* t : targets) {
      if (!t->FindProp(name)) continue;
      if (target) {
        *error = "ambiguous property " + name;
        return false;
      }
      target = t;
    }
    if (!target) {
      *error = "no property " + name;
      return false;
    }
    if (!SetPath(*target, path, value, error)) return false;
  }
  return true;
}

// Takes the options of the reader's own (lower-case names) out of `words` from `first` on.
std::map<std::string, std::string> TakeOptions(std::vector<std::string>* words, size_t first,
                                               std::initializer_list<std::string_view> names) {
  std::map<std::string, std::string> options;
  for (size_t i = first; i < words->size();) {
    const std::string& w = (*words)[i];
    const size_t eq = w.find('=');
    bool taken = false;
    for (std::string_view n : names)
      if (eq != std::string::npos && w.compare(0, eq, n) == 0 && eq == n.size()) {
        options[std::string(n)] = w.substr(eq + 1);
        taken = true;
      }
    // After an erase the next word moves into position i, so i advances only when nothing was
    // taken. w refers into the vector and must not be used beyond this point.
    if (taken) words->erase(words->begin() + ptrdiff_t(i));
    else ++i;
  }
  return options;
}

// page_ is the page that objects are added to, and pages_ finds earlier pages by name for under=.
// The title and the source belong to the caller.
class SourceREADER {
 public:
  SourceREADER(titlewriter::TitleBUILDER* title, TitleSOURCE* source) : title_(title), source_(source) {}

  // Needs at least one word, which holds because blank lines are dropped before this. A file or
  // script line with the wrong number of words falls through to the unknown line error.
  bool Item(std::vector<std::string> words, std::string* error) {
    const std::string& verb = words[0];
    if (verb == "file" && words.size() == 2) {
      source_->fileName = words[1];
      return true;
    }
    if (verb == "script" && words.size() == 2) {
      title_->Document().indexString1 = words[1];
      return true;
    }
    if (verb == "settings") return SetProperties(words, 1, {&title_->Settings()}, error);
    if (verb == "window") return Window(words, error);
    if (verb == "page") return Page(words, error);
    // verb refers into words, so it must not be used after this move.
    if (verb == "text") return TextFrame(std::move(words), error);
    if (const uint16_t code = CodeOf(kObjectKinds, verb)) return Object(code, words, error);
    // Part classes are tried last, so the fixed verbs and the shape names take precedence over a
    // part of the same name.
    for (const PartKIND& kind : PartClassTable())
      if (verb == kind.className) return Object(kind.code, words, error);
    *error = "unknown line: " + verb;
    return false;
  }

 private:
  bool Window(const std::vector<std::string>& words, std::string* error) {
    WindowSTYLE& ws = *title_->Settings().WindowsStyle;
    if (words.size() < 3 || !ParseInt(words[1], &ws.InitCX) || !ParseInt(words[2], &ws.InitCY)) {
      *error = "window W H [Property=value ...]";
      return false;
    }
    // Set before the properties, so that the line's own words can override both.
    ws.SizeOption = 1;
    ws.HasCaption = 0;
    return SetProperties(words, 3, {&ws}, error);
  }

  bool Page(std::vector<std::string> words, std::string* error) {
    if (words.size() < 2) {
      *error = "page NAME [under=PARENT] [Property=value ...]";
      return false;
    }
    // under= has to be removed first; otherwise SetProperties would look for a property of that
    // name.
    auto options = TakeOptions(&words, 2, {"under"});
    PageNODE* parent = nullptr;
    if (options.count("under")) {
      auto found = pages_.find(options["under"]);
      if (found == pages_.end()) {
        *error = "no page " + options["under"] + " above";
        return false;
      }
      parent = found->second;
    }
    PageNODE& page = title_->AddPage(words[1], parent);
    // If a name is used again, under= refers to the later page from here on.
    pages_[words[1]] = &page;
    page_ = &page;
    return SetProperties(words, 2, {page.script.get()}, error);
  }

  bool Object(uint16_t code, std::vector<std::string> words, std::string* error) {
    int32_t box[4] = {};
    if (words.size() < 6 || !ParseInt(words[2], &box[0]) || !ParseInt(words[3], &box[1]) ||
        !ParseInt(words[4], &box[2]) || !ParseInt(words[5], &box[3])) {
      *error = words[0] + " NAME LEFT TOP RIGHT BOTTOM [states=MASK] [Property=value ...]";
      return false;
    }
    if (!page_) {
      *error = "an object needs a page above it";
      return false;
    }
    auto options = TakeOptions(&words, 6, {"states"});
    uint32_t states = 0xFFFFFFFF;
    // ParseInt writes through the signed counterpart of the mask's type, which the language
    // permits. Without states= the mask keeps all 32 bits set.
    if (options.count("states") && !ParseInt(options["states"], reinterpret_cast<int32_t*>(&states))) {
      *error = "states=MASK takes an integer";
      return false;
    }
    ObjectNODE& node = title_->AddObject(*page_, words[1], code);
    node.visibilityMask = states;
    // The model's by-name setter takes the box in pixels and stores eighths.
    constexpr const char* kBoxFields[] = {"_Left", "_Top", "_Right", "_Bottom"};
    // The first field that the shape refuses shows that its class has no box.
    for (int i = 0; i < 4; ++i)
      if (node.shape->SetInt(kBoxFields[i], box[i]) == kPropNotSet) {
        *error = words[0] + " has no box";
        return false;
      }
    // Shape and script share one list of properties, so a name that both of them have is reported
    // as ambiguous.
    return SetProperties(words, 6, {node.shape.get(), node.script.get()}, error);
  }

  // A text frame: text= its paragraphs ("\n" between them; "[" and "]" around hot text of
  // id 1), hot= the program that hot text asks for (a link of type 11).
  bool TextFrame(std::vector<std::string> words, std::string* error) {
    // text= and hot= are taken out here because Object passes what remains to SetProperties.
    auto options = TakeOptions(&words, 6, {"text", "hot"});
    if (!Object(kClassShapeTxtFRAME, words, error)) return false;
    // Object has just succeeded, so page_ is set and the new node is the page's last child. The
    // dynamic cast tests whether the class code really produced a text frame.
    auto* frame = dynamic_cast<ShapeTxtFRAME*>(static_cast<ObjectNODE*>(page_->GetLastChild())->shape.get());
    if (!frame) {
      *error = "text frames are not registered";
      return false;
    }
    FrameTxtINFO* info = frame->EnsureTextInfo(0);
    info->text = std::make_unique<StringINFO>();
    ParaSECTION* section = info->text->sections.AppendNew();
    std::vector<uint16_t> units;
    // The added newline closes the last paragraph, since the loop stores one only when it meets
    // "\n". "a\nb" gives two paragraphs, and a missing text= gives one empty paragraph.
    const std::string text = options["text"] + "\n";
    for (char c : text) {
      if (c == '\n') {
        section->paragraphs.AppendNew()->ReplaceText(0, 0, units.data(), int32_t(units.size()));
        units.clear();
      } else if (c == '[' || c == ']') {
        // A hot text mark is a five-unit token: 8, the kind, the id 1 as low and high word, and 8
        // again. The closing mark's kind is one above the opening one.
        const uint16_t mark[5] = {8, uint16_t(c == '[' ? kHotTextMarkKind : kHotTextMarkKind + 1), 1, 0, 8};
        units.insert(units.end(), mark, mark + 5);
      } else {
        // The cast avoids sign extension where char is signed: byte 0xE9 becomes unit 0x00E9, not
        // 0xFFE9.
        units.push_back(uint8_t(c));
      }
    }
    if (options.count("hot")) {
      auto* range = new HotTXT;
      // Has to equal the id written into the marks above, which ties the bracketed text to this
      // link.
      range->ID = 1;
      range->Feedback.reset(new FeedbackSCRIPT);
      auto* link = new LinkSCRIPT;
      link->Type = 11;
      link->ProgramName = options["hot"];
      range->Feedback->LinkScript.reset(link);
      frame->HotTxtArray->Add(range);
    }
    return true;
  }

  titlewriter::TitleBUILDER* title_;
  TitleSOURCE* source_;
  PageNODE* page_ = nullptr;
  std::map<std::string, PageNODE*> pages_;
};

}  // namespace

bool ReadTitleSource(const std::string& text, titlewriter::TitleBUILDER* title, TitleSOURCE* source,
                     std::string* error) {
  // Logical lines first: continuation lines join the line above.
  struct ITEM {
    // The number of the item's first physical line, which errors report even when the fault lies
    // in a continuation.
    int line;
    std::string text;
  };
  std::vector<ITEM> items;
  std::stringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const size_t start = line.find_first_not_of(" \t\r");
    // Blank and comment lines are skipped without ending an item, so they may stand between a line
    // and its continuation. A '#' further along is data, as in a colour.
    if (start == std::string::npos || line[start] == '#') continue;
    if (start > 0) {
      if (items.empty()) {
        *error = "line " + std::to_string(number) + ": a continuation without a line above";
        return false;
      }
      // Joining happens before the words are split, so a quoted text may run over several lines;
      // each break and its indentation become one blank.
      items.back().text += " " + line.substr(start);
    } else {
      items.push_back({number, line});
    }
  }
  SourceREADER reader(title, source);
  // Stops at the first faulty item. What earlier items added to the title stays there.
  for (const ITEM& item : items) {
    std::vector<std::string> words;
    std::string reason;
    if (!SplitWords(item.text, &words, &reason) || !reader.Item(std::move(words), &reason)) {
      *error = "line " + std::to_string(item.line) + ": " + reason;
      return false;
    }
  }
  return true;
}
