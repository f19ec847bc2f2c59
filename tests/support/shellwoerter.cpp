/*
 * Splits a command line into words as a POSIX shell does before expansion, building each word in
 * wort until a blank closes it.
 */
#include "tests/support/shellwoerter.hpp"

#include <string_view>
#include <utility>

namespace testhilfe {

std::vector<std::string> woerter(const std::string& zeile) {
  std::vector<std::string> w;
  std::string wort;
  bool im_wort = false;
  for (std::size_t i = 0; i < zeile.size(); ++i) {
    const char c = zeile[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (im_wort) w.push_back(std::exchange(wort, {}));
      im_wort = false;
      continue;
    }
    // Any byte opens a word, a quote included, so '' or "" yields an empty word.
    im_wort = true;
    if (c == '\'') {
      const std::size_t ende = zeile.find('\'', i + 1);
      wort += zeile.substr(i + 1, ende - i - 1);
      // An unclosed quote takes the rest of the line.
      i = ende == std::string::npos ? zeile.size() : ende;
    } else if (c == '"') {
      for (++i; i < zeile.size() && zeile[i] != '"'; ++i) {
        // Inside double quotes, a backslash before any other byte stays in the word.
        if (zeile[i] == '\\' && i + 1 < zeile.size() &&
            std::string_view("\\\"$`").find(zeile[i + 1]) != std::string_view::npos)
          ++i;
        wort += zeile[i];
      }
    } else if (c == '\\' && i + 1 < zeile.size()) {
      wort += zeile[++i];
    } else {
      wort += c;
    }
  }
  if (im_wort) w.push_back(wort);
  return w;
}

}  // namespace testhilfe
