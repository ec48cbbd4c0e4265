/*
 * Renames the soft-mask subtype in the bytes of a finished PDF and repairs the byte positions that
 * the longer word shifts. The mask positions are collected first, and the table entries and
 * startxref are shifted by that one list, so they agree with the body assembled at the end. Output
 * is built only after the table has passed its checks; until then a failed check hands back the
 * input.
 */
#include "export/PdfMasks.h"

#include <algorithm>
#include <vector>

namespace output {

namespace {

constexpr char kAlphaMask[] = "/SMask << /S /Alpha /G ";
constexpr char kLuminosityMask[] = "/SMask << /S /Luminosity /G ";
// Both sizes count the terminating zero, which cancels out: Luminosity is five letters longer than
// Alpha, so each mask adds 5 bytes.
constexpr qsizetype kGrowth = qsizetype(sizeof kLuminosityMask) - qsizetype(sizeof kAlphaMask);

// A non-negative decimal number at the start of text, or -1.
qint64 NumberAt(const QByteArray& text, qsizetype at, qsizetype* end) {
    qint64 value = -1;
    qsizetype i = at;
    // Eighteen digits at most, so value cannot overflow a qint64.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - at < 18) {
        value = (value < 0 ? 0 : value * 10) + (text[i] - '0');
        ++i;
    }
    *end = i;
    return value;
}

} // namespace

QByteArray WithLuminosityMasks(const QByteArray& pdf) {
    std::vector<qsizetype> masks;
    for (qsizetype at = pdf.indexOf(kAlphaMask); at >= 0; at = pdf.indexOf(kAlphaMask, at + 1)) {
        masks.push_back(at);
    }
    if (masks.empty()) {
        return pdf;
    }
    // Where a byte of the old file is in the new one.
    const auto moved = [&](qint64 offset) {
        // Counts the masks that start before offset: with masks at 40 and 90, an object at 100
        // moves to 110 and one at 60 to 65.
        const auto before = std::lower_bound(masks.begin(), masks.end(), offset) - masks.begin();
        return offset + kGrowth * before;
    };
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    if (startxref < 0) {
        return pdf;
    }
    qsizetype numberAt = startxref + 9;
    while (numberAt < pdf.size() && (pdf[numberAt] == '\r' || pdf[numberAt] == '\n')) {
        ++numberAt;
    }
    qsizetype numberEnd = 0;
    const qint64 xref = NumberAt(pdf, numberAt, &numberEnd);
    if (xref < 0 || xref >= startxref || !pdf.mid(xref).startsWith("xref")) {
        return pdf;
    }
    // The table: subsections of "first count", each entry 20 bytes, "oooooooooo ggggg n".
    QByteArray table = pdf.mid(xref, startxref - xref);
    qsizetype line = table.indexOf('\n') + 1;
    while (line > 0 && line < table.size() && !table.mid(line).startsWith("trailer")) {
        qsizetype end = 0;
        const qint64 first = NumberAt(table, line, &end);
        if (first < 0 || end >= table.size() || table[end] != ' ') {
            return pdf;
        }
        const qint64 count = NumberAt(table, end + 1, &end);
        if (count < 0) {
            return pdf;
        }
        qsizetype entry = table.indexOf('\n', end) + 1;
        for (qint64 i = 0; i < count; ++i, entry += 20) {
            if (entry <= 0 || entry + 20 > table.size()) {
                return pdf;
            }
            // Free entries, marked f, hold an object number in this field instead of an offset and
            // stay as they are.
            if (table[entry + 17] == 'n') {
                qsizetype digits = 0;
                const qint64 offset = NumberAt(table, entry, &digits);
                if (offset < 0 || digits != entry + 10) {
                    return pdf;
                }
                const QByteArray shifted =
                    QByteArray::number(moved(offset)).rightJustified(10, '0');
                if (shifted.size() != 10) {
                    return pdf;
                }
                table.replace(entry, 10, shifted);
            }
        }
        line = entry;
    }
    // The loop must have stopped at the trailer line; running off the table means it was not
    // understood.
    if (line <= 0 || line >= table.size()) {
        return pdf;
    }
    QByteArray out;
    out.reserve(pdf.size() + kGrowth * qsizetype(masks.size()));
    qsizetype copied = 0;
    for (const qsizetype at : masks) {
        out.append(pdf.mid(copied, at - copied));
        out.append(kLuminosityMask);
        // Minus 1 leaves out the terminating zero, which is not in the PDF.
        copied = at + qsizetype(sizeof kAlphaMask) - 1;
    }
    out.append(pdf.mid(copied, xref - copied));
    out.append(table);
    out.append(pdf.mid(startxref, numberAt - startxref));
    out.append(QByteArray::number(moved(xref)));
    out.append(pdf.mid(numberEnd));
    return out;
}

} // namespace output
