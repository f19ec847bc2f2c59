/*
 * Parses one line of text into a Jsonwert tree. ganz calls wert, which picks a branch by the first
 * byte and recurses for object members, and zeichenkette reads every quoted string. All three
 * advance the shared cursor i_ over the viewed text s_. Whitespace is never skipped, so a space
 * between tokens fails, and arrays are not read.
 */
#include "tests/support/jsonleser.hpp"

#include <sstream>
#include <stdexcept>

namespace testhilfe {

Jsonwert Jsonleser::ganz() {
  Jsonwert w = wert();
  // Trailing bytes reject the whole line, even a single space or newline after a complete value.
  if (i_ != s_.size()) throw std::runtime_error("trailing bytes");
  return w;
}

Jsonwert Jsonleser::wert() {
  Jsonwert w;
  if (i_ >= s_.size()) throw std::runtime_error("end");
  const char c = s_[i_];
  if (c == '{') {
    w.art = Jsonwert::objekt;
    ++i_;
    // s_.at throws std::out_of_range when the input ends early, as in "{".
    if (s_.at(i_) == '}') return ++i_, w;
    for (;;) {
      const std::string name = zeichenkette();
      if (s_.at(i_++) != ':') throw std::runtime_error("':'");
      w.glieder.emplace_back(name, wert());
      const char t = s_.at(i_++);
      if (t == '}') return w;
      if (t != ',') throw std::runtime_error("','");
    }
  }
  if (c == '"') {
    w.art = Jsonwert::text;
    w.roh = zeichenkette();
  } else if (s_.substr(i_, 4) == "true" || s_.substr(i_, 4) == "null") {
    w.art = s_[i_] == 't' ? Jsonwert::wahrheit : Jsonwert::null;
    i_ += 4;
  } else if (s_.substr(i_, 5) == "false") {
    w.art = Jsonwert::wahrheit;
    i_ += 5;
  } else {
    w.art = Jsonwert::zahl;
    while (i_ < s_.size() &&
           std::string_view("-+.0123456789eE").find(s_[i_]) != std::string_view::npos)
      w.roh += s_[i_++];
    if (w.roh.empty()) throw std::runtime_error("value");
  }
  return w;
}

std::string Jsonleser::zeichenkette() {
  if (s_.at(i_++) != '"') throw std::runtime_error("'\"'");
  std::string aus;
  for (;;) {
    const char c = s_.at(i_++);
    if (c == '"') return aus;
    if (static_cast<unsigned char>(c) < 0x20) throw std::runtime_error("control character");
    aus += c;
    // A backslash and the byte after it are copied together, so an escaped quote never ends the
    // string.
    if (c == '\\') aus += s_.at(i_++);
  }
}

std::vector<Jsonwert> json_zeilen(const std::string& aus) {
  std::vector<Jsonwert> w;
  std::istringstream ein(aus);
  // Each line gets its own reader over a view of zeile, which lives until ganz returns; an empty
  // line throws "end".
  for (std::string zeile; std::getline(ein, zeile);) w.push_back(Jsonleser(zeile).ganz());
  return w;
}

}  // namespace testhilfe
