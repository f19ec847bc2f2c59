/*
 * Test helpers that judge conversion results. ist_konvertierung turns any deviation the oracle
 * reports into a gtest failure. nichts_verloren checks each original against its file, then
 * against the backup. kopien_abbild takes a folder's snapshot and drops its list entry.
 */
#include "tests/support/vergleich.hpp"

#include "conversion/datennamen.hpp"
#include "tests/support/orakel.hpp"

namespace testhilfe {

::testing::AssertionResult ist_konvertierung(const Bytes& neu, const Bytes& alt,
                                             const konv::Altsatzlayout& format) {
  if (const auto f = orakel::abweichung(neu, alt, format.art))
    return ::testing::AssertionFailure() << *f;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult nichts_verloren(const Testverzeichnis& tv,
                                           const std::vector<Original>& orig,
                                           const konv::Altsatzlayout& format,
                                           std::vector<std::string>* nur_gesichert) {
  const std::string bak = tv.datei(std::string(konv::sicherung_name));
  // The flag keeps an original with empty content from matching the empty Bytes used when there is
  // no backup.
  const bool mit_sicherung = vorhanden(bak);
  const Bytes sicherung = mit_sicherung ? lesen(bak) : Bytes{};
  std::string verloren;
  for (const auto& o : orig) {
    const std::string datei = tv.datei(o.name);
    if (vorhanden(datei)) {
      const Bytes jetzt = lesen(datei);
      // A file counts as kept if it is unchanged or is its complete conversion; otherwise only a
      // byte-equal backup saves it.
      if (jetzt == o.inhalt || ist_konvertierung(jetzt, o.inhalt, format)) continue;
    }
    if (mit_sicherung && sicherung == o.inhalt) {
      if (nur_gesichert) nur_gesichert->push_back(o.name);
    } else {
      // Lost names are joined with ", ", e.g. "a.ltr, b.ltr lost".
      verloren += (verloren.empty() ? "" : ", ") + o.name;
    }
  }
  if (!verloren.empty()) return ::testing::AssertionFailure() << verloren << " lost";
  return ::testing::AssertionSuccess();
}

std::vector<std::pair<std::string, Bytes>> kopien_abbild(const std::string& ordner) {
  auto a = abbild(ordner);
  std::erase_if(a, [](const auto& e) { return e.first == konv::originale_liste_name; });
  return a;
}

}  // namespace testhilfe
