#pragma once
// CorvaneDoc: the open title. Owns the title settings, the page tree and, while pages are still
// to be loaded on demand, the open content file.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/palette.h"
#include "model/pagetree.h"
#include "model/settings.h"
#include "model/titlefile.h"

class CorvaneDoc;

// Message ids of the openers.
enum : unsigned {
  kMsgIndexNotOpened = 4105,
  kMsgOldPageObjects = 4107,
  kMsgOldSubPages = 4106,
  kMsgOldPageIndex = 4108,
  kMsgBadBanner = 4176,
  kMsgContentNotOpened = 4361,
  kMsgVersionTooNew = 8883,
  kMsgLoadFailed = 61697,
};

// Shows an opener's message: (document, text id, the text with its placeholder filled).
using TitleMessagePROC = void (*)(CorvaneDoc& document, unsigned textId, const std::string& text);
void SetTitleMessageSink(TitleMessagePROC sink);

// Load progress: (0, null, total) at the start, (1, node, 0) per content read or deferred,
// (2, null, 0) at the end.
using TitleProgressPROC = void (*)(int phase, LayoutOBJECT* node, uint32_t total);

// The 256-byte header of content, index and runtime files.
struct TitleHEADER {
  static constexpr size_t kSize = 256;
  enum class Kind { Content, Index, Runtime };
  std::string banner;  // up to 127 bytes
  uint32_t major = 1;
  uint32_t minor = 70;
  uint32_t treePosition = 0;  // index: page tree; runtime: relative to the index part
  uint32_t indexBase = 0;     // runtime: position of the index part
  uint32_t progressTotal = 0;

  static TitleHEADER Make(Kind kind);
  uint32_t Version() const { return MakeTitleVersion(major, minor); }
  void Serialize(TitleSTREAM& stream);
  // The first 24 bytes of the banner are "Corvane lumen multimedia".
  bool HasValidBanner() const;
};

// Reading context of titles before 1.48.
struct OldListCONTEXT {
  CorvaneDoc* document;
  TitleSTREAM& index;
  TitleSTREAM& content;
  uint32_t base;
  void ReadPages(PageLIST& list, PageNODE* parent);
  void ReadObjects(ObjectLIST& list, LayoutOBJECT* parent);
  void Report(unsigned id, const std::string& pageName);
};

class CorvaneDoc {
 public:
  CorvaneDoc();
  ~CorvaneDoc();
  CorvaneDoc(const CorvaneDoc&) = delete;
  CorvaneDoc& operator=(const CorvaneDoc&) = delete;

  // A content file and the ".idx" beside it. 1 when open, 0 on failure (message shown).
  int OpenTitle(const std::string& contentPath, int interactive = 0, TitleProgressPROC progress = nullptr);
  // A runtime file. 1 when open, 0 on failure.
  int OpenRuntimeFile(const std::string& path);
  // The same from files already open (tests, fuzzing): the document keeps `content` when
  // pages remain to be loaded. `folderPath` stands for the opened file's path.
  int OpenTitleFiles(std::unique_ptr<TitleFILE> index, std::unique_ptr<TitleFILE> content,
                     const std::string& folderPath, TitleProgressPROC progress = nullptr);
  int OpenRuntimeFiles(std::unique_ptr<TitleFILE> indexSide, std::unique_ptr<TitleFILE> contentSide,
                       const std::string& folderPath);

  // Writes the whole title in the current format: ".cvl" + ".idx", or one ".cvr".
  // Throws TitleERROR when a file cannot be written.
  void WriteTitle(TitleFILE& content, TitleFILE& index);
  void WriteRuntimeFile(TitleFILE& out);
  bool WriteTitleFiles(const std::string& contentPath);  // the ".idx" beside it
  bool WriteRuntimeFileAt(const std::string& path);

  void OnCloseDocument();
  bool IsModified() const { return converted || loading; }

  PageNODE* GetFirstPage() const { return pages.PageAt(0); }
  PageNODE* FindTopPage(std::string_view name) const { return pages.FindByName(name); }
  PageNODE* FindPageByPath(PageNODE* start, std::string_view path) const;
  // Media kinds: 0 image, 1 sound, 2 animation, 3 video, 4 Flash; others use MainDir itself.
  std::string GetMediaFolder(int kind) const;
  std::string GetSourceMediaFolder(int kind) const;
  std::string ResolveMediaPath(int kind, const std::string& name) const;

  bool HasContentFile() const { return contentFile != nullptr; }
  TitleFILE* GetContentFile() const { return contentFile.get(); }
  // Sends a message to the sink and remembers its id.
  void ShowMessage(unsigned textId, const std::string& placeholder = {});

  PageNODE* currentPage = nullptr;
  std::unique_ptr<TitleFILE> contentFile;
  std::string pathName;
  std::string sourceFolder;
  uint32_t writingVersion = kTitleVersion;
  uint32_t fileVersion = kTitleVersion;
  std::string titleName;
  std::unique_ptr<TitleSCRIPT> titleScript;
  PageLIST pages;
  int converted = 0;
  int loading = 0;
  std::string indexString1, indexString2;
  int openCount = 0;
  UndoLIST undoList;
  std::unique_ptr<LogicalPALETTE> titlePalette;
  // The last message an opener showed (0 none).
  unsigned lastMessageId = 0;
  // Why the last open failed, as far as the readers know; set before the opener's message is
  // shown, empty when the open did not fail.
  struct OpenFAILURE {
    std::string path;    // the file concerned
    std::string reason;  // "is a directory", "title data ends early at offset 300 of 512 bytes", ...
  };
  OpenFAILURE lastFailure;

 private:
  // Records the failure, shows the message and gives the openers' 0.
  int FailOpen(unsigned textId, std::string path, std::string reason);
  void ReadIndexHead(TitleSTREAM& index, const std::string& folderPath);
  void ReleaseFiles();
};
