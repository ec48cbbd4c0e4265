/*
 * Writes trace lines to one process-wide stream that the caller owns and must keep alive while it
 * is set.
 */
#include "render/surface/GdiTrace.h"

#include <cstdio>
#include <ostream>

namespace {
std::ostream* g_trace = nullptr;
}

void SetGdiTrace(std::ostream* out) {
    g_trace = out;
}
bool GdiTracing() {
    return g_trace != nullptr;
}

void GdiTraceLine(const std::string& line) {
    // Checked here too, though callers ask GdiTracing() first to avoid building the text for
    // nothing.
    if (g_trace) {
        *g_trace << line << '\n';
    }
}

std::string TraceColor(COLORREF c) {
    char buffer[16];
    // Red is the low byte: RGB(255, 0, 0) prints as 0x0000FF.
    std::snprintf(buffer, sizeof buffer, "0x%06X", static_cast<unsigned>(c & 0xFFFFFF));
    return buffer;
}

std::string TraceQuoted(std::string_view utf8) {
    std::string out = "\"";
    // Going byte by byte is enough, since no byte of a multi-byte UTF-8 character equals a quote
    // or backslash.
    for (char ch : utf8) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
        }
        out += ch;
    }
    out += '"';
    return out;
}
