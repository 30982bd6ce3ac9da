#pragma once
// Small drawing-object stand-ins for title tests: the model's tests do not link the real
// drawing objects.

#include "model/classfactory.h"
#include "model/pagetree.h"
#include "model/scriptbase.h"

// Registered at kTestBoxCode: a framed box with a label.
constexpr uint16_t kTestBoxCode = 1200;

class TestBOX : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  int32_t _Left = 0;
  int32_t _Top = 0;
  int32_t PenColor = 0;
  double Angle = 0;
  std::string Label;
};

// A group at code 301 with the group stream: presence, count, object records.
class TestGROUP : public ScriptBASE {
 public:
  ObjectLIST* GroupObjectList(bool create) override {
    if (!children && create) children = std::make_unique<ObjectLIST>();
    return children.get();
  }
  void SerializeStream(TitleSTREAM& stream) override;
  void CopyFrom(const ScriptBASE& source) override;
  std::unique_ptr<ObjectLIST> children;
};

void RegisterTestClasses();
