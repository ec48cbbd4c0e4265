#pragma once
// An optional record of every drawing operation, one line each, in call order: fields
// separated by one space, numbers in decimal, colours as 0x and six upper-case hex digits of
// the COLORREF, text in double quotes as UTF-8 with '"' and '\' escaped by a backslash.
// Off unless a stream is set; the command-line renderer's --trace sets it.

#include <iosfwd>
#include <string>
#include <string_view>

#include "render/surface/Gdi.h"

void SetGdiTrace(std::ostream* out); // nullptr switches it off
bool GdiTracing();
void GdiTraceLine(const std::string& line);

std::string TraceColor(COLORREF c);
std::string TraceQuoted(std::string_view utf8);
