#pragma once
// Builds a title in memory and writes it through the model's own serialization, as ".cvr" or
// as ".cvl" + ".idx". Used by the tests and to make the demo title.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/corvanedoc.h"

namespace titlewriter {

struct TitleBYTES {
  std::vector<uint8_t> content;  // ".cvl"
  std::vector<uint8_t> index;    // ".idx"
};

class TitleBUILDER {
 public:
  explicit TitleBUILDER(std::string titleName = "Untitle");

  TitleSCRIPT& Settings() { return *doc_.titleScript; }
  CorvaneDoc& Document() { return doc_; }

  // A page with its default PageSCRIPT, at the top level or under `parent`.
  PageNODE& AddPage(const std::string& name, PageNODE* parent = nullptr);
  // An object of class `code` on a page (or inside a group node), with a default ObjectSCRIPT.
  // `shape` null makes the default object of the code.
  ObjectNODE& AddObject(LayoutOBJECT& owner, const std::string& name, uint16_t code,
                        std::unique_ptr<ScriptBASE> shape = nullptr);

  std::vector<uint8_t> RuntimeBytes();
  TitleBYTES TitleFileBytes();
  bool WriteRuntime(const std::string& path);
  // The ".idx" goes beside the content file.
  bool WriteTitleFiles(const std::string& contentPath);

 private:
  CorvaneDoc doc_;
};

}  // namespace titlewriter
