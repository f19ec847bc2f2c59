/*
 * Reads JSON for tests by recursive descent over one string with a running index. wert looks at
 * the first character and reads an object, a string, a literal or a number, with objects recursing
 * for each member. Tokens must follow one another with no spaces, since none are skipped. Strings
 * and numbers are kept as their raw text, not decoded.
 */
#include "tests/support/json_leser.hpp"

#include <sstream>
#include <stdexcept>

namespace testhilfe {

// The value must use up the input exactly; anything after it throws.
Json_Wert Json_Leser::ganz() {
  Json_Wert w = wert();
  if (i_ != s_.size()) throw std::runtime_error("trailing bytes");
  return w;
}

Json_Wert Json_Leser::wert() {
  Json_Wert w;
  if (i_ >= s_.size()) throw std::runtime_error("end");
  const char c = s_[i_];
  if (c == '{') {
    w.art = Json_Wert::objekt;
    ++i_;
    if (s_.at(i_) == '}') return ++i_, w;
    for (;;) {
      const std::string name = zeichenkette();
      if (s_.at(i_++) != ':') throw std::runtime_error("':'");
      // Members are appended in input order; a name given twice is kept twice.
      w.glieder.emplace_back(name, wert());
      const char t = s_.at(i_++);
      if (t == '}') return w;
      if (t != ',') throw std::runtime_error("','");
    }
  }
  if (c == '"') {
    w.art = Json_Wert::text;
    w.roh = zeichenkette();
  } else if (s_.substr(i_, 4) == "true" || s_.substr(i_, 4) == "null") {
    w.art = s_[i_] == 't' ? Json_Wert::wahrheit : Json_Wert::null;
    i_ += 4;
  } else if (s_.substr(i_, 5) == "false") {
    w.art = Json_Wert::wahrheit;
    i_ += 5;
  } else {
    w.art = Json_Wert::zahl;
    // Takes any run of number characters unchecked, so "1-2" is kept as written; an empty run
    // throws.
    while (i_ < s_.size() &&
           std::string_view("-+.0123456789eE").find(s_[i_]) != std::string_view::npos)
      w.roh += s_[i_++];
    if (w.roh.empty()) throw std::runtime_error("value");
  }
  return w;
}

// Escapes are kept as written: a backslash and the character after it are copied together, so an
// escaped quote does not end the string. Running off the end throws through at().
std::string Json_Leser::zeichenkette() {
  if (s_.at(i_++) != '"') throw std::runtime_error("'\"'");
  std::string aus;
  for (;;) {
    const char c = s_.at(i_++);
    if (c == '"') return aus;
    if (static_cast<unsigned char>(c) < 0x20) throw std::runtime_error("control character");
    aus += c;
    if (c == '\\') aus += s_.at(i_++);
  }
}

std::vector<Json_Wert> json_zeilen(const std::string& aus) {
  std::vector<Json_Wert> w;
  std::istringstream ein(aus);
  // Each line must be one whole value; an empty or bad line throws and no values are returned.
  for (std::string zeile; std::getline(ein, zeile);) w.push_back(Json_Leser(zeile).ganz());
  return w;
}

}  // namespace testhilfe
