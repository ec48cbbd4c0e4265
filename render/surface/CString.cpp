/*
 * Converts text between QString, UTF-8 and GB18030 bytes, and walks those bytes character by
 * character. UTF-8 goes through QString both ways, so FromQString and ToQString are where the
 * converters are used.
 */
#include "render/surface/CString.h"

#include <QStringDecoder>
#include <QStringEncoder>

CString CString::FromQString(const QString& text) {
    // One converter per thread: opening the code page costs more than converting a field.
    thread_local QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    return CString(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

CString CString::FromUtf8(std::string_view utf8) {
    return FromQString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

QString CString::ToQString() const {
    thread_local QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(m_bytes.data(), static_cast<qsizetype>(m_bytes.size())));
}

std::string CString::ToUtf8() const {
    return ToQString().toStdString();
}

namespace codepage {

std::size_t CharLength(std::string_view bytes, std::size_t pos) {
    if (pos >= bytes.size()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    std::size_t length = 1;
    // A lead byte at the very end has no second byte to judge by and counts as 1. 0x81 0x30 opens
    // a four-byte sequence, 0x81 0x40 is a two-byte character.
    if (lead >= 0x81 && lead <= 0xFE && pos + 1 < bytes.size()) {
        const auto second = static_cast<unsigned char>(bytes[pos + 1]);
        length = (second >= 0x30 && second <= 0x39) ? 4 : 2;
    }
    return std::min(length, bytes.size() - pos);
}

std::string_view TruncateAtCharBoundary(std::string_view bytes, std::size_t maxBytes) {
    std::size_t end = 0;
    while (end < bytes.size()) {
        const std::size_t next = end + CharLength(bytes, end);
        // A character that would cross the limit is left out whole: lengths 1, 2, 2 under a limit
        // of 4 give 3 bytes.
        if (next > maxBytes) {
            break;
        }
        end = next;
    }
    return bytes.substr(0, end);
}

std::size_t EncodedLength(const QString& text) {
    return static_cast<std::size_t>(CString::FromQString(text).GetLength());
}

} // namespace codepage
