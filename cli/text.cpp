#include "cli/text.hpp"

#include <cstdio>
#include <vector>

#include "conversion/codepage.hpp"

namespace ltrkonv {

namespace {

void anhaengen(std::string& aus, char32_t c) {
  if (c < 0x80) {
    aus += static_cast<char>(c);
  } else if (c < 0x800) {
    aus += static_cast<char>(0xC0 | (c >> 6));
    aus += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    aus += static_cast<char>(0xE0 | (c >> 12));
    aus += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    aus += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    aus += static_cast<char>(0xF0 | (c >> 18));
    aus += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    aus += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    aus += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next code point of UTF-8 text at i, or U+FFFD for a byte that starts none.
char32_t naechstes(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  char32_t c = 0;
  if (b < 0x80) {
    ++i;
    return b;
  }
  if ((b >> 5) == 6) {
    n = 1;
    c = b & 0x1Fu;
  } else if ((b >> 4) == 14) {
    n = 2;
    c = b & 0x0Fu;
  } else if ((b >> 3) == 30) {
    n = 3;
    c = b & 0x07u;
  }
  if (n == 0 || i + n >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k <= n; ++k) {
    const auto f = static_cast<unsigned char>(s[i + k]);
    if ((f & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (f & 0x3Fu);
  }
  static constexpr char32_t kleinste[] = {0, 0x80, 0x800, 0x10000};
  if (c < kleinste[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += n + 1;
  return c;
}

}  // namespace

std::string utf8(std::u16string_view text) {
  std::string aus;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    anhaengen(aus, c);
  }
  return aus;
}

std::string utf8_aus_1252(std::string_view bytes) {
  std::u16string text(bytes.size(), u'\0');
  konv::cp1252_dekodieren({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()},
                          text);
  return utf8(text);
}

std::string json(std::string_view s) {
  std::string aus = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = naechstes(s, i);
    switch (c) {
      case '"':
        aus += "\\\"";
        break;
      case '\\':
        aus += "\\\\";
        break;
      case '\n':
        aus += "\\n";
        break;
      case '\r':
        aus += "\\r";
        break;
      case '\t':
        aus += "\\t";
        break;
      default:
        if (c < 0x20) {
          char puffer[16];
          std::snprintf(puffer, sizeof puffer, "\\u%04x", static_cast<unsigned>(c));
          aus += puffer;
        } else {
          anhaengen(aus, c);
        }
    }
  }
  return aus + "\"";
}

bool gueltiges_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t vorher = i;
    if (naechstes(s, i) == 0xFFFD && !(i - vorher == 3 && s.substr(vorher, 3) == "\xEF\xBF\xBD"))
      return false;
  }
  return true;
}

std::string hex_bytes(std::string_view s) {
  static constexpr char ziffern[] = "0123456789abcdef";
  std::string aus;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    aus += ziffern[b >> 4];
    aus += ziffern[b & 0xF];
  }
  return aus;
}

std::string maskiert(std::string_view s) {
  std::string aus;
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = naechstes(s, i);
    char puffer[16];
    if (c < 0x20 || c == 0x7F) {
      std::snprintf(puffer, sizeof puffer, "\\x%02X", static_cast<unsigned>(c));
      aus += puffer;
    } else if (c >= 0x80 && c < 0xA0) {
      std::snprintf(puffer, sizeof puffer, "\\u%04X", static_cast<unsigned>(c));
      aus += puffer;
    } else {
      anhaengen(aus, c);
    }
  }
  return aus;
}

std::size_t zeichenzahl(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) naechstes(s, i);
  return n;
}

std::string gekuerzt(std::string_view s, std::size_t spalten) {
  if (zeichenzahl(s) <= spalten) return std::string(s);
  if (spalten == 0) return {};
  std::string aus;
  std::size_t i = 0;
  for (std::size_t n = 0; n + 1 < spalten; ++n) anhaengen(aus, naechstes(s, i));
  return aus + "…";
}

}  // namespace ltrkonv
