#pragma once
// The diagnostic text form of an object: its table properties, then its user properties,
// nested objects indented in steps of 3 spaces (at most 99).

#include <string>

class ScriptBASE;

void DumpProperties(ScriptBASE& object, std::string& out, int indent = 0);
