/*
 * Writes the properties of a script object as indented text, appended to the caller's string.
 * DumpProperties has the object enumerate its rows, DumpRow prints each one, and DumpObjectBody
 * goes back to DumpProperties for objects held inside. Each level adds three spaces.
 */
#include "model/propertydump.h"

#include <algorithm>
#include <cstdio>

#include "model/scriptarray.h"
#include "model/scriptbase.h"
#include "model/userprop.h"

namespace {

// Passed through EnumProps as a plain pointer; it lives on the stack of DumpProperties for the
// length of that call.
struct DumpCONTEXT {
  std::string& out;
  int indent;
};

// The clamp keeps a negative indent from turning into a huge size_t, and deep nesting from
// widening lines past 99 spaces.
std::string Pad(int indent) { return std::string(size_t(std::clamp(indent, 0, 99)), ' '); }

std::string TypeLabel(uint16_t type) {
  if (type >= kPropFirstObject) return std::to_string(type);
  return PropTypeName(type);
}

// The caller has already written the opening brace; both paths here close it.
void DumpObjectBody(ScriptBASE* object, std::string& out, int indent) {
  if (!object) {
    out += "none}\n";
    return;
  }
  out += "\n";
  DumpProperties(*object, out, indent + 3);
  out += Pad(indent) + "}\n";
}

std::string Number(double v) {
  char buf[64];
  // Seventeen digits are enough to read the same double back, so 0.1 prints as
  // 0.10000000000000001.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

void DumpRow(ScriptBASE& object, int, const PropertyDESC& row, void* user) {
  auto& ctx = *static_cast<DumpCONTEXT*>(user);
  std::string& out = ctx.out;
  out += Pad(ctx.indent) + row.name + "(" + TypeLabel(row.type) + ") = {";
  // The accessor's kind picks the branch, not the type code, so strings and file names share one.
  // A row without an accessor prints empty braces.
  if (auto* i = row.Get<PropertyDESC::IntMember>(object)) {
    out += std::to_string(*i) + "}\n";
  } else if (auto* d = row.Get<PropertyDESC::DoubleMember>(object)) {
    out += Number(*d) + "}\n";
  } else if (auto* s = row.Get<PropertyDESC::StringMember>(object)) {
    out += "\"" + *s + "\"}\n";
  } else if (auto* ia = row.Get<PropertyDESC::IntArrayMember>(object)) {
    if (!*ia) {
      out += "none}\n";
    } else {
      // An empty array prints as {} and a missing one as {none}. The separator goes before each
      // element but the first: {1, 2, 3}.
      for (size_t k = 0; k < (*ia)->size(); ++k) out += (k ? ", " : "") + std::to_string((**ia)[k]);
      out += "}\n";
    }
  } else if (auto* sa = row.Get<PropertyDESC::StringArrayMember>(object)) {
    if (!*sa) {
      out += "none}\n";
    } else {
      for (size_t k = 0; k < (*sa)->size(); ++k) out += (k ? ", \"" : "\"") + (**sa)[k] + "\"";
      out += "}\n";
    }
  } else if (auto* arr = row.Get<PropertyDESC::ScriptArrayMember>(object)) {
    if (!*arr) {
      out += "none}\n";
    } else {
      out += "\n";
      for (ScriptBASE* e : (*arr)->elements) {
        // The label is the class code set for the whole array, not one asked from the element.
        out += Pad(ctx.indent + 3) + std::to_string((*arr)->elementClass) + " = {";
        DumpObjectBody(e, out, ctx.indent + 3);
      }
      out += Pad(ctx.indent) + "}\n";
    }
  } else if (auto* sw = row.Get<PropertyDESC::SwitchMember>(object)) {
    // The code is written even when no object is held, so code 120 alone gives {120 none}.
    out += std::to_string(sw->code) + " ";
    DumpObjectBody(sw->object.get(), out, ctx.indent);
  } else if (auto* slot = row.Get<PropertyDESC::ObjectMember>(object)) {
    DumpObjectBody(slot->get_base(), out, ctx.indent);
  } else {
    out += "}\n";
  }
}

}  // namespace

void DumpProperties(ScriptBASE& object, std::string& out, int indent) {
  DumpCONTEXT ctx{out, indent};
  out += Pad(indent) + "Built in properties :\n";
  object.EnumProps(&DumpRow, &ctx);
  // The second heading appears only when there are user properties.
  if (object.userProps.empty()) return;
  out += Pad(indent) + "User defined properties :\n";
  for (const auto& p : object.userProps) {
    out += Pad(indent + 3) + p->name + "(" + TypeLabel(p->type) + ") = {";
    switch (p->type) {
      case kPropInt: out += std::to_string(p->intValue) + "}\n"; break;
      case kPropDouble: out += Number(p->doubleValue) + "}\n"; break;
      case kPropString:
      case kPropFileName: out += "\"" + p->text + "\"}\n"; break;
      case kPropFirstObject: DumpObjectBody(p->object.get(), out, indent + 3); break;
      // A type without a case above still closes its brace, so the layout holds.
      default: out += "}\n"; break;
    }
  }
}
