// ltrkonv wiederherstellen: the kept originals put back over their conversions.
#include <filesystem>
#include <system_error>

#include "cli/aufruf.hpp"
#include "cli/befehle.hpp"
#include "cli/bericht.hpp"
#include "cli/fortschritt.hpp"
#include "cli/plattform.hpp"
#include "conversion/abbruch.hpp"
#include "conversion/datennamen.hpp"
#include "conversion/memo.hpp"
#include "conversion/originalsicherung.hpp"
#include "conversion/satzabbildung.hpp"

namespace ltrkonv {

using namespace konv;

const char wiederherstellen_hilfe[] =
    "        ersetzt jede Datendatei des Verzeichnisses (Vorgabe: das, in dem ORDNER liegt),\n"
    "        die noch genau die Konvertierung ihres Originals in ORDNER ist, durch dieses\n"
    "        Original; eine seither veränderte oder fehlende Datei bleibt und wird genannt;\n"
    "        entfernt Version.ver, sobald keine Datei mehr im Format 4.xx ist\n"
    "        --pruefe  zeigt nur, was geschähe, und ändert nichts\n";

namespace {

// The directory that holds the folder: the path without its last component.
std::string umgebung(const std::string& ordner) {
  // "a/b/Originale/" gives "a/b", "Originale" gives ".", "/Originale" gives "/", and
  // "C:\\Originale" gives "C:\\". A final "." or "..", or a bare drive such as "C:", gets "/.."
  // appended.
  std::string o = ordner;
  while (o.size() > 1 && (o.ends_with('/') || o.ends_with('\\'))) o.pop_back();
  const auto trenner = o.find_last_of("/\\");
  const std::string letzter = trenner == std::string::npos ? o : o.substr(trenner + 1);
  if (letzter == "." || letzter == ".." || o.ends_with(':')) return o + "/..";
  if (trenner == std::string::npos) return ".";
  if (trenner == 0 || (trenner == 2 && o[1] == ':')) return o.substr(0, trenner + 1);
  return o.substr(0, trenner);
}

}  // namespace

int wiederherstellen(const Aufruf& a, Umgebung& u, Bericht& r) {
  // The folder of the originals is the one required argument.
  if (a.argumente.empty()) throw Aufruffehler{"der Ordner der Originale fehlt"};
  const bool nur_planen = a.optionen.contains("pruefe");
  std::string ordner = a.argumente[0];
  // The directory is the second argument if given, else the folder's parent.
  std::string pfad = a.argumente.size() > 1 ? a.argumente[1] : umgebung(ordner);
  static const Wiederherstellung keine;
  try {
    ordner = verzeichnis(u.fs, ordner, "der Ordner der Originale");
    pfad = verzeichnis(u.fs, pfad, "das Verzeichnis");
    // The data files are no originals of themselves.
    const auto als_pfad = [](const std::string& p) {
      // The bytes are taken as UTF-8 on every system.
      return std::filesystem::path(std::u8string(p.begin(), p.end()));
    };
    std::error_code f;
    // Compares identity, so two spellings of the same directory match. The `error_code` overload
    // yields false on failure (for example, a missing entry) instead of throwing.
    if (std::filesystem::equivalent(als_pfad(ordner), als_pfad(pfad), f))
      throw Aufruffehler{"der Ordner der Originale ist das Verzeichnis selbst"};
  } catch (const Aufruffehler&) {
    throw;
  } catch (...) {
    // The summary uses the empty result `keine`, since nothing has been restored.
    const int status = r.fehler(std::current_exception(), ordner);
    r.wiederherstellen_ende({keine, ordner, pfad, nur_planen, status});
    return status;
  }

  Satz_3_00_Bild bild;
  Speichermemo memo;
  Fortschritt beobachter(u.fs, u.ausgabe, pfad, r);
  const Konvertkontext k{u.fs, bild, memo, beobachter};
  const Abbruchwaechter waechter;
  // Each file told as it is done: an interrupt finds the lines of those before it written.
  std::size_t gemeldet = 0;
  const auto melden = [&](const Wiederherstellungsdatei& d) {
    beobachter.ende_anzeige();
    r.original(d, nur_planen);
    ++gemeldet;
  };
  try {
    const Wiederherstellung w = originale_wiederherstellen(k, ordner, pfad, nur_planen, melden);
    beobachter.ende_anzeige();
    // True only when there is at least one file and each was replaced or is already the original.
    // An empty folder therefore counts as incomplete.
    bool alle = !w.dateien.empty();
    for (const auto& d : w.dateien)
      alle = alle && (d.art == Wiederherstellungsdatei::Art::ersetzt ||
                      d.art == Wiederherstellungsdatei::Art::original);
    const int status = alle ? exit_ok : exit_unvollstaendig;
    // `Version.ver` is reported as remaining when the run did not remove it and a file of that
    // name still exists.
    const bool version_bleibt =
        !w.version_entfernt &&
        k.fs.eintrag(pfad + std::string(version_name)).art == Eintragsart::datei;
    r.wiederherstellen_ende({w, ordner, pfad, nur_planen, status, version_bleibt});
    return status;
  } catch (const Wiederherstellungsabbruch& abbruch) {
    // What was done before the interrupt, each file and the count: the files told already come
    // first in its list, in the same order.
    beobachter.ende_anzeige();
    // Writes only the lines not yet written: with `gemeldet` 3 and 5 files listed, entries 3 and 4
    // are written here.
    for (std::size_t i = gemeldet; i < abbruch.bisher.dateien.size(); ++i)
      r.original(abbruch.bisher.dateien[i], false);
    const int status = r.fehler(std::current_exception(), beobachter.datei());
    // The summary from the work done so far, with `nur_planen` passed as false.
    r.wiederherstellen_ende({abbruch.bisher, ordner, pfad, false, status});
    return status;
  } catch (...) {
    beobachter.ende_anzeige();
    const int status = r.fehler(std::current_exception(), beobachter.datei());
    r.wiederherstellen_ende({keine, ordner, pfad, nur_planen, status});
    return status;
  }
}

}  // namespace ltrkonv
