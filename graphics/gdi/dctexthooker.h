#pragma once
// The text hook of a drawing context: a device that can draw characters in its own fonts
// (the Windows fonts of a GDI device) takes them here before the engine draws them itself.

#include <cstdint>

class DeviceCONTEXT;

// DrawText flags.
constexpr uint32_t kTextHookEngineOnly = 0x1;     // do not draw through the device's fonts
constexpr uint32_t kTextHookGeometryChanged = 0x2;
constexpr uint32_t kTextHookAttributesChanged = 0x4;

class DcTextHOOKER {
 public:
  // x, y: device pixels of the character origin; state: the context's text attributes.
  // 1 when the character was drawn (or batched), 0 when the engine must draw it.
  virtual int DrawText(int x, int y, const DeviceCONTEXT* state, uint32_t code, uint32_t flags) = 0;
  virtual void BeginTextBatch() = 0;
  virtual void FlushTextBatch() = 0;
  virtual void EndTextBatch() = 0;

 protected:
  ~DcTextHOOKER() = default;
};
