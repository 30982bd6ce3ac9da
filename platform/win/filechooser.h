#pragma once
// What the back end's own open-file dialog shows and does, without a display: the entries of the
// current folder that match the filter (folders always shown), a selected entry, entering
// folders and choosing a file.

#include <string>
#include <vector>

#include "platform/win/wintypes.h"

namespace platform {

// The patterns of one entry of an OPENFILENAME filter list (description and pattern texts, each
// ended by a zero byte, the list by a second one; patterns parted by ';'). `index` counts from
// 1, 0 meaning the first; a missing entry gives the first, no list at all "*.*". At most
// `maxBytes` of the list are read.
std::vector<std::string> FilterPatterns(const char* filterList, DWORD index, size_t maxBytes = 65536);

struct FolderEntry {
  std::string name;  // as the file system has it (shown as UTF-8); ".." for the parent
  bool folder = false;
};

class FileChooser {
 public:
  // `folder` empty: the current folder.
  FileChooser(const std::string& folder, std::vector<std::string> patterns);

  // An absolute path without a trailing slash ("/" for the root).
  const std::string& folder() const { return folder_; }
  // The parent first, then folders, then matching files, each in name order without regard to
  // case; hidden names (a leading dot), and files that are neither regular nor folders, left out.
  const std::vector<FolderEntry>& entries() const { return entries_; }
  // -1 when the folder is empty.
  int selected() const { return selected_; }
  // Why the folder could not be read, else empty.
  const std::string& error() const { return error_; }

  void Select(int index);
  // Moves the selection by a number of rows, stopping at the ends.
  void Move(int rows);
  // Return on the selected entry, or a double click on it: a folder is entered (false), a file
  // chosen (true, its full path in *path).
  bool Activate(std::string* path);
  void EnterParent();
  void Enter(const std::string& folder);
  // A path typed into the dialog's field, absolute or from the current folder: a folder is
  // entered (false), an existing file chosen (true, its full path in *path); anything else sets
  // error() and changes nothing.
  bool OpenTyped(const std::string& typed, std::string* path);

 private:
  void Reload();

  std::string folder_;
  std::vector<std::string> patterns_;
  std::vector<FolderEntry> entries_;
  int selected_ = -1;
  std::string error_;
};

// The scroll bar beside a list of `total` rows of which `visible` show, from row `first`: the
// thumb's place and length in a track `trackLength` pixels long. The thumb is never shorter than
// kMinThumbLength (when the track allows), so that it can be taken with the mouse.
struct ScrollTHUMB {
  int offset = 0;  // from the track's start
  int length = 0;
};
constexpr int kMinThumbLength = 12;
ScrollTHUMB ThumbFor(int total, int visible, int first, int trackLength);
// The first row shown when the thumb is dragged to `offset`, kept within the list.
int FirstRowForThumb(int total, int visible, int offset, int trackLength);

}  // namespace platform
