/*
 * Runs ltrkonv's command entry in this process with two capturing streams and returns its status
 * with both texts.
 */
#include "tests/support/ltrkonv_lauf.hpp"

#include <utility>

#include "cli/befehle.hpp"
#include "tests/support/shellwoerter.hpp"

namespace testhilfe {

bool Textstrom::schreiben(std::string_view t) {
  if (text.size() + t.size() <= grenze_) {
    text += t;
    return true;
  }
  // What fits is kept and the write fails: with grenze 10 and 8 bytes kept, a 5-byte write adds 2.
  text += t.substr(0, grenze_ > text.size() ? grenze_ - text.size() : 0);
  return false;
}

Lauf ltrkonv_intern(const std::vector<std::string>& argv, konv::Dateisystem& fs) {
  Textstrom aus, fehler;
  const int status = ltrkonv::ausfuehren(argv, fs, aus, fehler);
  return {status, std::move(aus.text), std::move(fehler.text)};
}

Lauf ltrkonv_intern(const std::string& programm, const std::string& argumente,
                    konv::Dateisystem& fs) {
  std::vector<std::string> argv = {programm};
  // argv[0] is programm as given; the split words follow.
  for (auto& w : woerter(argumente)) argv.push_back(std::move(w));
  return ltrkonv_intern(argv, fs);
}

}  // namespace testhilfe
