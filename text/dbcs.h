#pragma once
// String operations over the program's internal multibyte text: single bytes below 0x80,
// two-byte sequences whose lead byte is 0x80 or above, and three-byte escapes. They step over
// whole sequences and compare or change only single-byte characters, so a trail byte is never
// taken for a character of its own.

#include <cstddef>
#include <cstdint>

// Bytes a sequence starting with `lead` (0x80 or above) takes; the character-code driver may
// replace the entries for 0x80..0xFF.
int LeadByteLength(uint8_t lead);
void SetLeadByteTable(const uint8_t table[128]);
void ResetLeadByteTable();

// Bytes to step from s over the character there (0 at the terminating zero). Never steps over
// the terminating zero, whatever the lead byte says.
size_t StepDBCS(const char* s);

char* StrChrDBCS(const char* s, int c);
char* StrRChrDBCS(const char* s, int c);
int StrICmpDBCS(const char* a, const char* b);
int StrNICmpDBCS(const char* a, const char* b, size_t n);
void StrUprDBCS(char* s);
void StrLwrDBCS(char* s);

// 16-bit text units.
size_t TextUnitsLength(const uint16_t* s);
uint16_t* TextUnitsCopy(uint16_t* out, const uint16_t* in);
uint16_t* TextUnitsConcat(uint16_t* out, const uint16_t* in);
int TextUnitsCompare(const uint16_t* a, const uint16_t* b);
int TextUnitsICompare(const uint16_t* a, const uint16_t* b);
