// Reads one stored drawing object or fill: u16 class code, u32 file version, then the object's
// property stream. The object is then written, copied, asked for its bounds and outline, and
// drawn (directly and through its masks) onto a small page.
#include <cstdint>
#include <cstring>
#include <memory>

#include "graphics/core/softdevice.h"
#include "model/classfactory.h"
#include "model/titlefile.h"
#include "model/titlestream.h"
#include "shapes/drawobj.h"
#include "shapes/shape_classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = (RegisterShapeClasses(), true);
  (void)registered;
  if (size < 6) return 0;
  uint16_t code = uint16_t(data[0] | (data[1] << 8));
  uint32_t version;
  std::memcpy(&version, data + 2, 4);
  if (!((code >= 127 && code <= 129) || (code >= 301 && code <= 309) || (code >= 322 && code <= 328))) return 0;
  MemoryFILE file(data + 6, size - 6);
  TitleSTREAM stream(&file, false, version);
  std::unique_ptr<ScriptBASE> object(CreateByClassCode(code));
  if (!object) return 0;
  try {
    object->SerializeStream(stream);
  } catch (const TitleERROR&) {
    return 0;
  }
  MemoryFILE out;
  TitleSTREAM writer(&out, true);
  object->SerializeStream(writer);
  std::unique_ptr<ScriptBASE> copy(CreateByClassCode(code));
  copy->CopyFrom(*object);
  if (DrawOBJ* shape = object->AsDrawOBJ()) {
    platform::Surface page(64, 48, 0x808080);
    SoftDC dc(&page);
    shape->Draw(&dc, 0, 0);
    shape->DrawMasked(&dc, 0);
    shape->GetBoundsPixels();
    shape->GetCenter();
    shape->HitTestHandle(0, 0, 1);
    shape->IntersectsRect({-8, -8, 8, 8});
    shape->MoveTo(0.5, 0.25);
    shape->Scale(0, 0, 3, 2, 5, 4);
  }
  return 0;
}
