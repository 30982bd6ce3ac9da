#pragma once
// The text source of a test title (a case's title.txt), turned into a title by the title writer.
// One item a line; a line that starts with blanks goes on with the properties of the line above;
// "#" starts a comment line.
//
//   file Mixed.CvL                       the file the title is written to (default title.cvr;
//                                        ".cvl" writes a content file with its ".idx")
//   script "PUBLIC n AS INTEGER\nn = 1"  the title-wide script
//   window 400 300 DefBackColor=#306090  a client area of 400 x 300 without a caption, and
//                                        more properties of the window style
//   settings Prop=value ...              properties of the title's settings (TitleSCRIPT)
//   page A [under=PARENT] Prop=value ... a page (PageSCRIPT properties); under= makes it a
//                                        sub-page of the page of that name
//   rect NAME L T R B [states=MASK] Prop=value ...
//                                        an object on the page above: its box in pixels, the
//                                        page states it shows in (default all), properties of
//                                        its shape or else of its ObjectSCRIPT
//                                        (kinds: rect roundrect ellipse image sound button frame,
//                                        and the shape parts by class name, DrawPART_0 ...)
//   text NAME L T R B text="one\ntwo [hot] text" hot=PROGRAM ScrollBar=1
//                                        a text frame: paragraphs, hot text of id 1 in brackets,
//                                        whose action asks for the program
//
// A property is the model's own name, with "." into an owned object (made when first named)
// and "[i]" into a script array (an element is made when i is the array's size):
//   LBDown.LinkScript.Type=11  EnterScript.StartTime=5  KeyActions[0].Key=65
// A sub object takes its class name first: Effects[0].Switch=SimpleDELAY Effects[0].Switch.DelayTime=5
// Values: 12, -3, 0x40000070; #RRGGBB for a colour (stored as 0x00BBGGRR); 0.5 for a double;
// 1,2,3 for an integer array; a word or "a quoted text" with \n, \t, \" and \\ for a text.
// Integers go through the model's by-name setter: fields named "_..." take pixels.

#include <string>

#include "tools/titlewriter/titlewriter.h"

struct TitleSOURCE {
  std::string fileName = "title.cvr";
};

// Adds what `text` describes to `title`. False with "line N: reason" in `error`.
bool ReadTitleSource(const std::string& text, titlewriter::TitleBUILDER* title, TitleSOURCE* source,
                     std::string* error);
