#pragma once
// The loader of the program's relocatable driver modules (hyphenation rules, the character-code
// converter, vector and picture importers). A module file is a 24-byte header, a fix-up table
// and an image whose first bytes form a prefix the caller keeps.
//
// The modules of the original product hold 32-bit x86 code that cannot run in this process.
// The loader still reads and relocates them exactly, against a virtual 32-bit load address:
// every relocated word holds that address plus an image offset, and ResolveDriverAddress turns
// such a word back into a pointer inside the block. The code itself is never run; built-in
// native drivers stand in for it (graphics/gdi/nativedrivers.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr uint32_t kDriverSignature = 0x57CA48CC;
constexpr size_t kDriverHeaderBytes = 24;
constexpr uint32_t kDriverMaxFixups = 8192;        // the table fits the 32 KB scratch area
constexpr uint32_t kDriverPrefixDescriptor = 128;  // prefix offset of the descriptor address
constexpr uint32_t kDriverPrefixBytes = 256;       // what every host asks for
// Virtual 32-bit address of the first body byte of every loaded block.
constexpr uint32_t kDriverLoadAddress = 0x10000000;
// Larger images are refused as "Not Enough Memory!".
constexpr uint64_t kDriverMaxBlockBytes = uint64_t(64) << 20;

// Kind tags.
constexpr uint32_t kDriverKindHyphenation = 0x02E58068;
constexpr uint32_t kDriverKindCharCode = 0x021B53CA;
constexpr uint32_t kDriverKindVectorImport = 0x012C2720;
constexpr uint32_t kDriverKindPictureImport = 0x19661028;

// Status codes left in g_engineStatus by a failed load.
constexpr int kDriverOpenFailed = -1;   // "Unable to open file %s!"
constexpr int kDriverBadFormat = -2;    // "Illegal device driver format!"
constexpr int kDriverNoMemory = -3;     // "Not Enough Memory!"

struct DriverHEADER {
  uint32_t signature;
  uint32_t kind;
  uint32_t imageSize;     // prefix included
  uint32_t zeroFillSize;  // zeroed bytes behind the image
  uint32_t fixupCount;
  uint32_t chainHead;     // image offset of the first chained fix-up; 0 = none
};

// Loads a module: the body (image less prefix) then the zero-fill area (cleared) then the extra
// area (not initialised), in one block the caller releases with free(). The relocated prefix
// goes to `prefix` (at least prefixSize bytes) unless it is null. Null on failure, with the
// engine status set; a damaged file is refused with -2 and nothing written outside the block
// or the prefix destination.
uint8_t* LoadDriverModule(const char* path, uint32_t kind, uint32_t prefixSize, uint32_t extraSize,
                          uint8_t* prefix);
// The same from a file already open and positioned at the module; the loader closes it.
uint8_t* LoadDriverModule(FILE* file, uint32_t kind, uint32_t prefixSize, uint32_t extraSize,
                          uint8_t* prefix);

// Bytes of the block LoadDriverModule made for this header (0 when the sizes do not fit).
uint64_t DriverBlockBytes(const DriverHEADER& header, uint32_t prefixSize, uint32_t extraSize);
// The pointer a relocated word stands for, when it lies inside the block with at least `need`
// bytes behind it; null otherwise.
uint8_t* ResolveDriverAddress(uint8_t* block, uint64_t blockBytes, uint32_t word, uint32_t need = 1);
