#pragma once
// Text as the seal holds it: bytes in the GB18030 code page. GB18030 is a superset of GBK and
// GB2312 (their one- and two-byte characters are the same bytes) and gives every Unicode
// character a form, so nothing a user types is lost. Conversion to and from QString happens
// only where text meets a widget, a file name or a font.
//
// Every byte count of the system (the main text's 40-byte limit, the 31-byte face name)
// counts bytes of this code page.

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

class CString {
  public:
    CString() = default;
    // Takes GB18030 bytes as they are (not UTF-8: see FromUtf8).
    explicit CString(const char* bytes) : m_bytes(bytes ? bytes : "") {}
    explicit CString(std::string bytes) : m_bytes(std::move(bytes)) {}
    CString(const char* bytes, std::size_t count) : m_bytes(bytes, count) {}

    // Encodes UTF-16 text. Unpaired surrogates become '?', as they have no form.
    static CString FromQString(const QString& text);
    static CString FromUtf8(std::string_view utf8);
    // Decodes the bytes; a malformed sequence becomes U+FFFD and never stops decoding.
    QString ToQString() const;
    std::string ToUtf8() const;

    int GetLength() const { return static_cast<int>(m_bytes.size()); }
    bool IsEmpty() const { return m_bytes.empty(); }
    const char* GetString() const { return m_bytes.c_str(); }
    const std::string& Bytes() const { return m_bytes; }

    friend bool operator==(const CString&, const CString&) = default;

  private:
    std::string m_bytes;
};

namespace codepage {

// Length in bytes of the GB18030 character that starts at bytes[pos]: 1 for ASCII, 4 for a
// four-byte sequence (lead 0x81-0xFE, then a digit 0x30-0x39), 2 for any other lead byte.
// A sequence cut short by the end of the text counts as what is left of it.
std::size_t CharLength(std::string_view bytes, std::size_t pos);

// The longest prefix of at most maxBytes bytes that ends on a character boundary.
std::string_view TruncateAtCharBoundary(std::string_view bytes, std::size_t maxBytes);

// Byte length of text once encoded.
std::size_t EncodedLength(const QString& text);

} // namespace codepage
