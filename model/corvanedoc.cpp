/*
 * Opens, writes and searches titles, which come as a content file with an .idx index beside it or
 * as one runtime file holding both. Opening checks the header, reads the title name and settings,
 * then the page tree, and the header's version chooses between the old list reader and the tree
 * reader. contentFile is the shared state behind this: while it is held, pages can fetch their
 * contents later through LoadContentOnDemand. Failed opens return 0 through FailOpen, which
 * records the path and reason before showing the message.
 */
#include "model/corvanedoc.h"

#include <cstring>

#include "model/paths.h"
#include "model/uistring.h"
#include "platform/files.h"

namespace {

TitleMessagePROC g_messageSink = nullptr;
TitleProgressPROC g_openProgress = nullptr;

constexpr const char* kBannerContent = "Corvane lumen multimedia content file.";
constexpr const char* kBannerIndex = "Corvane lumen multimedia index file.";
constexpr const char* kBannerRuntime = "Corvane lumen multimedia runtime file.";
constexpr const char* kBannerPrefix = "Corvane lumen multimedia";

void NodeProgressTrampoline(int phase, LayoutOBJECT* node) {
  if (g_openProgress) g_openProgress(phase, node, 0);
}

// Installs the opener's progress callback for the time of one open.
class ProgressSCOPE {
 public:
  // Both slots are global and the destructor clears them instead of restoring earlier values, so
  // only one open may run at a time. Being a scope object, it also clears them on early returns
  // and exceptions.
  explicit ProgressSCOPE(TitleProgressPROC progress) {
    g_openProgress = progress;
    SetLoadProgressCallback(progress ? &NodeProgressTrampoline : nullptr);
  }
  ~ProgressSCOPE() {
    SetLoadProgressCallback(nullptr);
    g_openProgress = nullptr;
  }
};

// A load may read each byte of its files a few times over (index and content), no more.
uint64_t LoadBudget(const TitleFILE& file) { return file.GetLength() * 4 + 65536; }

// Counts sub-pages at all depths: three top pages, one of them with two sub-pages, give 5. The
// writers store this as the progress total.
uint32_t CountPages(const PageLIST& list) {
  uint32_t n = 0;
  for (ListNODE* p = list.head; p; p = p->next) {
    ++n;
    if (auto* sub = static_cast<PageNODE*>(p)->subPages.get()) n += CountPages(*sub);
  }
  return n;
}

// The high 16 bits are the major number and the low 16 the minor one, in decimal: 0x1000B gives
// 1.11.
std::string VersionText(uint32_t version) {
  return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
}

constexpr const char* kNotATitle = "not a title file (it does not begin with the title banner)";

// When no file is found the converted path is returned, so the open that follows still has a path
// to try and can supply the reason for failing.
std::string ResolveExisting(const std::string& windowsPath) {
  std::string native = platform::FindFile(windowsPath);
  return native.empty() ? platform::ToNativePath(windowsPath) : native;
}

}  // namespace

void SetTitleMessageSink(TitleMessagePROC sink) { g_messageSink = sink; }

// ---- header

TitleHEADER TitleHEADER::Make(Kind kind) {
  TitleHEADER h;
  h.banner = kind == Kind::Content ? kBannerContent : kind == Kind::Index ? kBannerIndex : kBannerRuntime;
  h.banner += '\x1A';
  return h;
}

// Compares just the 24 characters that the three banners share, so it accepts each kind; a shorter
// banner fails.
bool TitleHEADER::HasValidBanner() const { return banner.compare(0, 24, kBannerPrefix) == 0; }

void TitleHEADER::Serialize(TitleSTREAM& stream) {
  uint8_t bannerBytes[128] = {};
  // At most 127 bytes are copied, which leaves a zero at the end. Loading still bounds its search
  // at 128, since a file may have no zero there.
  if (stream.IsStoring()) std::memcpy(bannerBytes, banner.data(), std::min<size_t>(banner.size(), 127));
  stream.TransferBlock(bannerBytes, 128);
  if (stream.IsLoading()) banner.assign(reinterpret_cast<char*>(bannerBytes), strnlen(reinterpret_cast<char*>(bannerBytes), 128));
  stream.Transfer(major);
  stream.Transfer(minor);
  stream.Transfer(treePosition);
  stream.Transfer(indexBase);
  stream.Transfer(progressTotal);
  uint8_t unused[108] = {};
  stream.TransferBlock(unused, sizeof unused);
}

// ---- document

CorvaneDoc::CorvaneDoc() : titleScript(std::make_unique<TitleSCRIPT>()) {
  PaletteUSE defaults;
  titlePalette = CreatePaletteFromUse(defaults);
}

CorvaneDoc::~CorvaneDoc() {
  contentFile.reset();
  pages.Clear();
  undoList.Clear();
}

void CorvaneDoc::OnCloseDocument() { contentFile.reset(); }

void CorvaneDoc::ShowMessage(unsigned textId, const std::string& placeholder) {
  // Recorded even when no sink is set. Only the first %s in the text is replaced, and with an
  // empty placeholder it simply disappears.
  lastMessageId = textId;
  std::string text = LoadUiString(textId);
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, placeholder);
  if (g_messageSink) g_messageSink(*this, textId, text);
}

void CorvaneDoc::ReleaseFiles() { contentFile.reset(); }

int CorvaneDoc::FailOpen(unsigned textId, std::string path, std::string reason) {
  lastFailure = {std::move(path), std::move(reason)};
  ShowMessage(textId);
  return 0;
}

void CorvaneDoc::ReadIndexHead(TitleSTREAM& index, const std::string& folderPath) {
  index.ReadString(titleName);
  // Read into a fresh object and swapped in when complete, so an exception midway leaves
  // titleScript pointing at the earlier settings.
  auto settings = std::make_unique<TitleSCRIPT>();
  settings->SerializeStream(index);
  titleScript = std::move(settings);
  if (index.version > 0x1000B) {
    index.ReadString(indexString1);
    index.ReadString(indexString2);
  }
  // The folder comes from the path being opened, replacing whatever the settings held, so a moved
  // title still looks for its media beside itself.
  titleScript->MainDir = GetFolderOf(folderPath);
}

int CorvaneDoc::OpenTitle(const std::string& contentPath, int interactive, TitleProgressPROC progress) {
  // A modified document is left as it is: nothing is opened, yet the result is 1, so 1 alone
  // doesn't prove that this title was loaded.
  if (IsModified()) return 1;
  lastFailure = {};
  std::string indexPath = ChangeExtension(contentPath, ".idx");
  std::string why;
  std::unique_ptr<TitleFILE> index = DiskFILE::OpenRead(ResolveExisting(indexPath), &why);
  if (!index) return FailOpen(kMsgIndexNotOpened, indexPath, why);
  // Read access only: titles on read-only media open as well.
  std::unique_ptr<TitleFILE> content = DiskFILE::OpenRead(ResolveExisting(contentPath), &why);
  if (!content) return FailOpen(kMsgContentNotOpened, contentPath, why);
  return OpenTitleFiles(std::move(index), std::move(content), contentPath, progress);
}

int CorvaneDoc::OpenTitleFiles(std::unique_ptr<TitleFILE> index, std::unique_ptr<TitleFILE> content,
                               const std::string& folderPath, TitleProgressPROC progress) {
  if (IsModified()) return 1;
  lastFailure = {};
  ProgressSCOPE scope(progress);
  const std::string indexPath = ChangeExtension(folderPath, ".idx");
  auto pathOf = [&](const TitleFILE* file) { return file == index.get() ? indexPath : folderPath; };
  try {
    index->readBudget = LoadBudget(*index);
    content->readBudget = LoadBudget(*content);
    TitleSTREAM contentStream(content.get(), false);
    TitleSTREAM indexStream(index.get(), false);
    TitleHEADER contentHeader, indexHeader;
    contentHeader.Serialize(contentStream);
    if (!contentHeader.HasValidBanner()) return FailOpen(kMsgBadBanner, folderPath, kNotATitle);
    indexHeader.Serialize(indexStream);
    if (!indexHeader.HasValidBanner()) return FailOpen(kMsgBadBanner, indexPath, kNotATitle);
    const uint32_t version = contentHeader.Version();
    if (version > kTitleVersion)
      return FailOpen(kMsgVersionTooNew, folderPath,
                      "version " + VersionText(version) + " is newer than " + VersionText(kTitleVersion));
    fileVersion = version;
    // Both streams take the version from the content header, and must have it before
    // ReadIndexHead, which tests it to decide whether two more strings follow.
    contentStream.version = indexStream.version = version;
    ReadIndexHead(indexStream, folderPath);
    if (progress) progress(0, nullptr, indexHeader.progressTotal);
    // Newer files were refused above, so this means an older one. Its content file isn't kept past
    // this method, so the contents must be read now; a current title keeps the file open for
    // loading pages later.
    const bool readAll = version != kTitleVersion;
    indexStream.Seek(indexHeader.treePosition);
    if (version < 0x10030) {
      // Below 1.48 the pages come in the old list form. The last value is the index base, 0 here
      // because the index is a file of its own.
      OldListCONTEXT old{this, indexStream, contentStream, 0};
      old.ReadPages(pages, nullptr);
    } else {
      pages.SerializeTree(nullptr, indexStream);
      pages.SetOwnerDocument(this);
      pages.SerializeContents(contentStream, readAll);
    }
    if (progress) progress(2, nullptr, 0);
    pages.SetOwnerDocument(this);
    if (!readAll) contentFile = std::move(content);
  } catch (const TitleERROR& e) {
    // Pages read before the failure stay in the list, so they still get their owner. index is
    // declared outside the try block, which keeps it valid for pathOf.
    pages.SetOwnerDocument(this);
    ReleaseFiles();
    return FailOpen(kMsgLoadFailed, pathOf(e.file), DescribeTitleError(e));
  } catch (const std::exception& e) {
    pages.SetOwnerDocument(this);
    ReleaseFiles();
    return FailOpen(kMsgLoadFailed, folderPath, e.what());
  } catch (int) {
    pages.SetOwnerDocument(this);
    ReleaseFiles();
    return FailOpen(kMsgLoadFailed, folderPath, "title data ends early");
  }
  pathName = folderPath;
  ++openCount;
  return 1;
}

int CorvaneDoc::OpenRuntimeFile(const std::string& path) {
  lastFailure = {};
  std::string native = ResolveExisting(path);
  std::string why;
  std::unique_ptr<TitleFILE> indexSide = DiskFILE::OpenRead(native, &why);
  if (!indexSide) return FailOpen(kMsgIndexNotOpened, path, why);
  // The same file is opened twice so that the index and content sides each have their own read
  // position.
  std::unique_ptr<TitleFILE> contentSide = DiskFILE::OpenRead(native, &why);
  if (!contentSide) return FailOpen(kMsgLoadFailed, path, why);
  return OpenRuntimeFiles(std::move(indexSide), std::move(contentSide), path);
}

int CorvaneDoc::OpenRuntimeFiles(std::unique_ptr<TitleFILE> indexSide, std::unique_ptr<TitleFILE> contentSide,
                                 const std::string& folderPath) {
  lastFailure = {};
  try {
    indexSide->readBudget = LoadBudget(*indexSide);
    contentSide->readBudget = LoadBudget(*contentSide);
    TitleSTREAM contentStream(contentSide.get(), false);
    TitleHEADER header;
    header.Serialize(contentStream);
    if (!header.HasValidBanner()) return FailOpen(kMsgBadBanner, folderPath, kNotATitle);
    const uint32_t version = header.Version();
    fileVersion = version;
    contentStream.version = version;
    TitleSTREAM indexStream(indexSide.get(), false, version);
    // Skips the header embedded at the start of the index part; the positions that count are in
    // the leading header. The sum is widened to 64 bits so it can't wrap.
    indexStream.Seek(uint64_t(header.indexBase) + TitleHEADER::kSize);
    ReadIndexHead(indexStream, folderPath);
    // treePosition counts from indexBase: with a base of 50000 and a position of 1200 the tree
    // starts at 51200.
    indexStream.Seek(uint64_t(header.indexBase) + header.treePosition);
    if (version < 0x10030) {
      OldListCONTEXT old{this, indexStream, contentStream, header.indexBase};
      old.ReadPages(pages, nullptr);
    } else {
      pages.SerializeTree(nullptr, indexStream);
    }
    pages.SetOwnerDocument(this);
  } catch (const TitleERROR& e) {
    pages.SetOwnerDocument(this);
    ReleaseFiles();
    return FailOpen(kMsgLoadFailed, folderPath, DescribeTitleError(e));
  } catch (const std::exception& e) {
    pages.SetOwnerDocument(this);
    ReleaseFiles();
    return FailOpen(kMsgLoadFailed, folderPath, e.what());
  } catch (int) {
    pages.SetOwnerDocument(this);
    ReleaseFiles();
    return FailOpen(kMsgLoadFailed, folderPath, "title data ends early");
  }
  currentPage = GetFirstPage();
  // Kept whatever the version, unlike in OpenTitleFiles, since this method makes no
  // SerializeContents call and pages fetch their contents later.
  contentFile = std::move(contentSide);
  pathName = folderPath;
  ++openCount;
  return 1;
}

void PageNODE::LoadContentOnDemand() {
  if (!document || !document->GetContentFile()) throw TitleERROR(kTitleBadFormat, "no content file to load the page from");
  TitleFILE* file = document->GetContentFile();
  // Renewed for each page load, so one page doesn't use up the next one's allowance: a file of
  // 1,000,000 bytes gives 2,065,536.
  file->readBudget = file->GetLength() * 2 + 65536;
  document->lastFailure = {};
  try {
    LoadContentFrom(file, document->fileVersion);
  } catch (const TitleERROR& e) {
    // The caller shows the message; the record says which file and why.
    document->lastFailure = {document->pathName, DescribeTitleError(e)};
    throw;
  }
}

// ---- writing

void CorvaneDoc::WriteTitle(TitleFILE& content, TitleFILE& index) {
  TitleSTREAM contentStream(&content, true, writingVersion);
  TitleHEADER contentHeader = TitleHEADER::Make(TitleHEADER::Kind::Content);
  contentHeader.Serialize(contentStream);
  pages.SerializeContents(contentStream, true);

  TitleSTREAM indexStream(&index, true, writingVersion);
  TitleHEADER indexHeader = TitleHEADER::Make(TitleHEADER::Kind::Index);
  indexHeader.Serialize(indexStream);
  indexStream.WriteString(titleName);
  titleScript->SerializeStream(indexStream);
  indexStream.WriteString(indexString1);
  indexStream.WriteString(indexString2);
  // The position is known only now, so the header written above was a placeholder. Writing it
  // again at 0 doesn't touch what follows because it has the same size.
  indexHeader.treePosition = uint32_t(indexStream.GetPosition());
  indexHeader.progressTotal = CountPages(pages);
  pages.SerializeTree(nullptr, indexStream);
  indexStream.Seek(0);
  indexHeader.Serialize(indexStream);
}

void CorvaneDoc::WriteRuntimeFile(TitleFILE& out) {
  TitleSTREAM stream(&out, true, writingVersion);
  TitleHEADER header = TitleHEADER::Make(TitleHEADER::Kind::Runtime);
  header.Serialize(stream);
  pages.SerializeContents(stream, true);
  const uint64_t base = stream.GetPosition();
  // This inner header is never filled in. It only takes up the kSize bytes that OpenRuntimeFiles
  // skips.
  TitleHEADER indexHeader = TitleHEADER::Make(TitleHEADER::Kind::Index);
  indexHeader.Serialize(stream);
  stream.WriteString(titleName);
  titleScript->SerializeStream(stream);
  stream.WriteString(indexString1);
  stream.WriteString(indexString2);
  header.indexBase = uint32_t(base);
  header.treePosition = uint32_t(stream.GetPosition() - base);
  header.progressTotal = CountPages(pages);
  pages.SerializeTree(nullptr, stream);
  stream.Seek(0);
  header.Serialize(stream);
}

bool CorvaneDoc::WriteTitleFiles(const std::string& contentPath) {
  auto content = DiskFILE::Create(platform::ToNativePath(contentPath));
  auto index = DiskFILE::Create(platform::ToNativePath(ChangeExtension(contentPath, ".idx")));
  if (!content || !index) return false;
  try {
    WriteTitle(*content, *index);
  } catch (const TitleERROR&) {
    return false;
  }
  // Success is reported only once both files have closed; a failed close makes the result false
  // even if each write worked.
  return content->Close() && index->Close();
}

bool CorvaneDoc::WriteRuntimeFileAt(const std::string& path) {
  auto out = DiskFILE::Create(platform::ToNativePath(path));
  if (!out) return false;
  try {
    WriteRuntimeFile(*out);
  } catch (const TitleERROR&) {
    return false;
  }
  return out->Close();
}

// ---- lookups

PageNODE* CorvaneDoc::FindPageByPath(PageNODE* start, std::string_view path) const {
  if (path.size() > kMaxPathText) path = path.substr(0, kMaxPathText);
  // Goes down one level per part: for A\B\C it finds A under the page, B under A, and returns C. A
  // missing part makes page null and ends the walk.
  auto walk = [](PageNODE* page, std::string_view rest) -> PageNODE* {
    while (page) {
      size_t sep = rest.find('\\');
      if (sep == std::string_view::npos) return page->FindSubPage(rest);
      page = page->FindSubPage(rest.substr(0, sep));
      rest = rest.substr(sep + 1);
    }
    return nullptr;
  };
  if (!path.empty() && path[0] == '\\') {
    std::string_view rest = path.substr(1);
    size_t sep = rest.find('\\');
    if (sep == std::string_view::npos) return FindTopPage(rest);
    PageNODE* top = FindTopPage(rest.substr(0, sep));
    return top ? walk(top, rest.substr(sep + 1)) : nullptr;
  }
  // Without a start page the whole text is taken as one top page name, backslashes included.
  if (!start) return FindTopPage(path);
  return walk(start, path);
}

namespace {
const std::string* MediaFolderMember(const TitleSCRIPT& t, int kind) {
  switch (kind) {
    case 0: return &t.ImageDir;
    case 1: return &t.SoundDir;
    case 2: return &t.AnimDir;
    case 3: return &t.VideoDir;
    case 4: return &t.FlashDir;
    default: return nullptr;
  }
}
}  // namespace

std::string CorvaneDoc::GetMediaFolder(int kind) const {
  const std::string* folder = MediaFolderMember(*titleScript, kind);
  return JoinPath(titleScript->MainDir, folder ? *folder : std::string());
}

std::string CorvaneDoc::GetSourceMediaFolder(int kind) const {
  const std::string* folder = MediaFolderMember(*titleScript, kind);
  return JoinPath(sourceFolder, folder ? *folder : std::string());
}

std::string CorvaneDoc::ResolveMediaPath(int kind, const std::string& name) const {
  // Names with a drive letter or a leading backslash are taken as full paths and come back
  // unchanged.
  if ((name.size() >= 2 && name[0] != '\0' && name[1] == ':') || (!name.empty() && name[0] == '\\')) return name;
  std::string candidate = JoinPath(GetMediaFolder(kind), name);
  // With no source folder the candidate is returned whether or not it exists. The fallback isn't
  // checked either, so the caller must handle a missing file.
  if (sourceFolder.empty() || FileExists(candidate)) return candidate;
  return JoinPath(GetSourceMediaFolder(kind), name);
}
