// Runs every case folder of tests/titles/cases through the built cvplayer, headless: the title
// made from its source (title.txt, see title_source.h) or taken as it is (title.cvr), played
// with its scripted input (events.txt), and checked against the state dump, log and final frame
// its expect.txt lists (see README.md).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "parts/drawpart.h"
#include "shapes/shape_classes.h"
#include "text/text_objects.h"
#include "tests/titles/json_value.h"
#include "tests/titles/title_source.h"

namespace {

namespace fs = std::filesystem;

const std::string kPlayer = std::string(CV_BINARY_DIR) + "/player/cvplayer";
const fs::path kCases = fs::path(CV_SOURCE_DIR) / "tests/titles/cases";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::stringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// One argument for the shell, whatever it holds.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// ---- expect.txt ------------------------------------------------------------------------------

struct CheckLINE {
  int line = 0;
  std::string verb;
  std::string rest;  // the line after the verb
  std::vector<std::string> args;
};

// One run of the player and what is checked on it. ticks -1: the run ends 1 s after the last
// event, as the program's own default does.
struct RunBLOCK {
  int ticks = -1;
  int line = 0;
  std::vector<CheckLINE> checks;
};

bool ReadExpect(const std::string& text, std::vector<RunBLOCK>* blocks, std::string* error) {
  std::stringstream in(text);
  int number = 0;
  blocks->push_back({});
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    CheckLINE c;
    c.line = number;
    const size_t verbEnd = line.find_first_of(" \t", start);
    c.verb = line.substr(start, verbEnd - start);
    if (verbEnd != std::string::npos) c.rest = line.substr(verbEnd + 1);
    c.args = Words(c.rest);
    if (c.verb == "ticks") {
      const bool first = blocks->size() == 1 && blocks->front().ticks < 0;
      if (first && !blocks->front().checks.empty()) {
        *error = "line " + std::to_string(number) + ": checks before the first ticks line";
        return false;
      }
      RunBLOCK b;
      b.line = number;
      b.ticks = c.args.size() == 1 ? std::atoi(c.args[0].c_str()) : 0;
      if (b.ticks <= 0 || (!first && b.ticks <= blocks->back().ticks)) {
        *error = "line " + std::to_string(number) + ": ticks N, growing from block to block";
        return false;
      }
      if (first) blocks->clear();
      blocks->push_back(b);
      continue;
    }
    blocks->back().checks.push_back(std::move(c));
  }
  return true;
}

// ---- one run ---------------------------------------------------------------------------------

struct RunOUTPUT {
  int status = -1;
  std::vector<std::string> log;  // stderr, line by line
  std::string dumpPath, shotPath;
};

RunOUTPUT RunPlayer(const fs::path& dir, const std::string& title, int ticks, bool events, int index) {
  const std::string stem = (dir / ("run" + std::to_string(index))).string();
  RunOUTPUT out;
  out.dumpPath = stem + "_state.json";
  out.shotPath = stem + "_shot.png";
  const std::string errPath = stem + "_stderr.txt";
  for (const std::string& p : {out.dumpPath, out.shotPath, errPath}) fs::remove(p);
  // PATH names no folder, so that the names test titles give their probe links never start a
  // program of this machine.
  std::string command = "PATH=/nonexistent " + Quoted(kPlayer) + " --headless";
  if (ticks >= 0) command += " --ticks " + std::to_string(ticks);
  if (events) command += " --events " + Quoted((dir / "events.txt").string());
  command += " --dump-state " + Quoted(out.dumpPath) + " --screenshot " + Quoted(out.shotPath) + " " +
             Quoted((dir / title).string()) + " 2>" + Quoted(errPath) + " >/dev/null";
  const int raw = std::system(command.c_str());
  out.status = raw >= 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::stringstream err(ReadText(errPath));
  for (std::string line; std::getline(err, line);) out.log.push_back(line);
  return out;
}

// The programs the run's links asked to start, in order: none of them exists, so the player says
// each cannot be started, and test titles use such links as probes of which action ran.
std::vector<std::string> ProgramsAskedFor(const std::vector<std::string>& log) {
  const std::string head = "cvplayer: program \"", tail = "\" cannot be started";
  std::vector<std::string> names;
  for (const std::string& line : log)
    if (line.rfind(head, 0) == 0 && line.size() >= head.size() + tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
      names.push_back(line.substr(head.size(), line.size() - head.size() - tail.size()));
  return names;
}

std::string LogText(const RunOUTPUT& run) {
  std::string text = "log:\n";
  for (const std::string& l : run.log) text += l + "\n";
  return text;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// A dump value as expect.txt writes it: integers, true/false, texts, arrays as a,b,c.
std::string Written(const JsonVALUE& v) {
  switch (v.kind) {
    case JsonVALUE::Kind::Null: return "null";
    case JsonVALUE::Kind::Bool: return v.boolean ? "true" : "false";
    case JsonVALUE::Kind::Number: return std::to_string(static_cast<long long>(v.number));
    case JsonVALUE::Kind::String: return v.text;
    case JsonVALUE::Kind::Array: {
      std::string out;
      for (const JsonVALUE& item : v.items) out += (out.empty() ? "" : ",") + Written(item);
      return out;
    }
    case JsonVALUE::Kind::Object: return "{...}";
  }
  return "";
}

std::string Hex6(platform::Pixel32 p) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", platform::PixelR(p), platform::PixelG(p), platform::PixelB(p));
  return text;
}

// Checks one block against its run; `previousPrograms` is what the run before asked for.
class BlockCHECKER {
 public:
  BlockCHECKER(const RunOUTPUT& run, const std::vector<std::string>& previousPrograms)
      : run_(run), previous_(previousPrograms) {}

  void Check(const CheckLINE& c) {
    SCOPED_TRACE("expect.txt:" + std::to_string(c.line) + " " + c.verb + " " + c.rest);
    if (c.verb == "status") EXPECT_EQ(run_.status, std::atoi(c.rest.c_str())) << Log();
    else if (c.verb == "log") Log(c.rest, true);
    else if (c.verb == "nolog") Log(c.rest, false);
    else if (c.verb == "ran") Ran(c.args);
    else if (c.verb == "probe" || c.verb == "size") Frame(c);
    else if (c.verb == "page" || c.verb == "open_pages" || c.verb == "history") Top(c);
    else if (c.verb == "node" || c.verb == "sound" || c.verb == "nosound") Entry(c);
    else ADD_FAILURE() << "unknown check " << c.verb;
  }

 private:
  std::string Log() const { return LogText(run_); }

  // `log` lines are found in order; `nolog` looks from the last found one on.
  void Log(const std::string& text, bool wanted) {
    size_t i = logPos_;
    while (i < run_.log.size() && run_.log[i].find(text) == std::string::npos) ++i;
    if (wanted) {
      EXPECT_LT(i, run_.log.size()) << "no line with \"" << text << "\" after line " << logPos_ << "\n" << Log();
      logPos_ = i + 1;
    } else {
      EXPECT_EQ(i, run_.log.size()) << "line " << i << " has \"" << text << "\"\n" << Log();
    }
  }

  void Ran(const std::vector<std::string>& expected) {
    const std::vector<std::string> all = ProgramsAskedFor(run_.log);
    ASSERT_GE(all.size(), previous_.size()) << "the run did not repeat the one before: " << Joined(all);
    ASSERT_TRUE(std::equal(previous_.begin(), previous_.end(), all.begin()))
        << "the run did not repeat the one before: " << Joined(all) << " / " << Joined(previous_);
    const std::vector<std::string> since(all.begin() + ptrdiff_t(previous_.size()), all.end());
    EXPECT_EQ(Joined(since), Joined(expected));
  }

  bool LoadFrame() {
    if (!frameLoaded_) {
      frameLoaded_ = true;
      std::string error;
      frameOk_ = platform::LoadPng(run_.shotPath, &frame_, &error);
      if (!frameOk_) ADD_FAILURE() << "no screenshot: " << error << "\n" << Log();
    }
    return frameOk_;
  }

  void Frame(const CheckLINE& c) {
    if (!LoadFrame()) return;
    if (c.verb == "size") {
      ASSERT_EQ(c.args.size(), 2u);
      EXPECT_EQ(std::to_string(frame_.width()) + " " + std::to_string(frame_.height()), c.args[0] + " " + c.args[1]);
      return;
    }
    ASSERT_EQ(c.args.size(), 3u) << "probe X Y RRGGBB";
    const int x = std::atoi(c.args[0].c_str()), y = std::atoi(c.args[1].c_str());
    ASSERT_TRUE(x >= 0 && y >= 0 && x < frame_.width() && y < frame_.height()) << "outside the frame";
    std::string want = c.args[2];
    std::transform(want.begin(), want.end(), want.begin(), ::toupper);
    EXPECT_EQ(Hex6(frame_.at(x, y)), want);
  }

  const JsonVALUE* Dump() {
    if (!dumpLoaded_) {
      dumpLoaded_ = true;
      std::string error;
      if (!ParseJson(ReadText(run_.dumpPath), &dump_, &error)) ADD_FAILURE() << "no state dump: " << error << "\n" << Log();
      else dumpOk_ = true;
    }
    return dumpOk_ ? &dump_ : nullptr;
  }

  void Top(const CheckLINE& c) {
    const JsonVALUE* dump = Dump();
    if (!dump) return;
    const JsonVALUE* v = dump->Find(c.verb);
    ASSERT_NE(v, nullptr) << "the dump has no " << c.verb;
    if (c.verb == "open_pages") {
      std::vector<std::string> pages;
      for (const JsonVALUE& p : v->items) pages.push_back(p.text);
      EXPECT_EQ(Joined(pages), Joined(c.args));
    } else {
      EXPECT_EQ(Written(*v), c.verb == "page" ? c.rest : Joined(c.args));
    }
  }

  // node NAME field=value...: the first node of that name; sound CHANNEL field=value...;
  // nosound CHANNEL.
  void Entry(const CheckLINE& c) {
    const JsonVALUE* dump = Dump();
    if (!dump) return;
    ASSERT_FALSE(c.args.empty());
    const bool node = c.verb == "node";
    const JsonVALUE* list = dump->Find(node ? "nodes" : "sounds");
    ASSERT_NE(list, nullptr);
    const JsonVALUE* entry = nullptr;
    for (const JsonVALUE& item : list->items) {
      const JsonVALUE* key = item.Find(node ? "name" : "channel");
      if (key && Written(*key) == c.args[0]) {
        entry = &item;
        break;
      }
    }
    if (c.verb == "nosound") {
      EXPECT_EQ(entry, nullptr) << "a sound plays on channel " << c.args[0];
      return;
    }
    ASSERT_NE(entry, nullptr) << "no " << c.verb << " " << c.args[0];
    for (size_t i = 1; i < c.args.size(); ++i) {
      const std::string& field = c.args[i];
      const size_t eq = field.find('=');
      ASSERT_NE(eq, std::string::npos) << "field=value: " << field;
      const JsonVALUE* v = entry->Find(field.substr(0, eq));
      ASSERT_NE(v, nullptr) << "no field " << field.substr(0, eq);
      EXPECT_EQ(field.substr(0, eq) + "=" + Written(*v), field);
    }
  }

  const RunOUTPUT& run_;
  const std::vector<std::string>& previous_;
  size_t logPos_ = 0;
  bool frameLoaded_ = false, frameOk_ = false, dumpLoaded_ = false, dumpOk_ = false;
  platform::Surface frame_;
  JsonVALUE dump_;
};

// ---- the cases -------------------------------------------------------------------------------

std::vector<std::string> CaseFolders() {
  std::vector<std::string> folders;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kCases, ec))
    if (e.is_directory()) folders.push_back(e.path().filename().string());
  std::sort(folders.begin(), folders.end());
  return folders;
}

// Writes the case's title into `dir` (a copy of the case folder); returns its file name.
std::string MakeTitle(const fs::path& dir) {
  if (!fs::exists(dir / "title.txt")) return fs::exists(dir / "title.cvr") ? "title.cvr" : "";
  titlewriter::TitleBUILDER title;
  TitleSOURCE source;
  std::string error;
  if (!ReadTitleSource(ReadText(dir / "title.txt"), &title, &source, &error)) {
    ADD_FAILURE() << "title.txt " << error;
    return "";
  }
  std::string extension = fs::path(source.fileName).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
  const std::string path = (dir / source.fileName).string();
  if (!(extension == ".cvl" ? title.WriteTitleFiles(path) : title.WriteRuntime(path))) {
    ADD_FAILURE() << "cannot write " << path;
    return "";
  }
  return source.fileName;
}

class TitleCase : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    RegisterShapeClasses();
    RegisterShapePartClasses();
    RegisterTextClasses();
  }
};

TEST_P(TitleCase, PlaysAsExpected) {
  // The title's folder is a copy of the case folder, so files beside title.txt (pictures,
  // sounds) are beside the title. The process id keeps suites of two checkouts run side by side
  // out of each other's folders.
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("titles_" + std::to_string(getpid()) + "_" + GetParam());
  fs::remove_all(dir);
  // The copy goes when the case passes; a failed case keeps it to look at.
  struct CaseFOLDER {
    fs::path path;
    ~CaseFOLDER() {
      std::error_code ignored;
      if (!::testing::Test::HasFailure()) fs::remove_all(path, ignored);
    }
  } folder{dir};
  fs::copy(kCases / GetParam(), dir, fs::copy_options::recursive);
  const std::string title = MakeTitle(dir);
  ASSERT_FALSE(title.empty()) << "the case has no title.txt or title.cvr";
  std::vector<RunBLOCK> blocks;
  std::string error;
  ASSERT_TRUE(ReadExpect(ReadText(dir / "expect.txt"), &blocks, &error)) << "expect.txt " << error;
  const bool events = fs::exists(dir / "events.txt");
  std::vector<std::string> previousPrograms;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const RunBLOCK& b = blocks[i];
    SCOPED_TRACE(b.ticks < 0 ? std::string("default run") : "expect.txt:" + std::to_string(b.line) + " ticks " + std::to_string(b.ticks));
    const RunOUTPUT run = RunPlayer(dir, title, b.ticks, events, int(i));
    const bool statusListed =
        std::any_of(b.checks.begin(), b.checks.end(), [](const CheckLINE& c) { return c.verb == "status"; });
    if (!statusListed) {
      EXPECT_EQ(run.status, 0) << LogText(run);
    }
    BlockCHECKER checker(run, previousPrograms);
    for (const CheckLINE& c : b.checks) checker.Check(c);
    previousPrograms = ProgramsAskedFor(run.log);
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TitleCase, ::testing::ValuesIn(CaseFolders()), CaseName);

}  // namespace
