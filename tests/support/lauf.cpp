#include "tests/support/lauf.hpp"

#include <exception>

#include "conversion/memo.hpp"
#include "conversion/verzeichniskonvertierung.hpp"

namespace testhilfe {

std::optional<std::string> konvertieren(konv::Dateisystem& fs, const std::string& pfad,
                                        const konv::Altsatz_Layout& format) {
  konv::Satz_3_00_Bild bild;
  konv::Speicher_Memo memo;
  konv::Konvert_Beobachter beobachter;
  try {
    konv::verzeichnis_konvertieren({fs, bild, memo, beobachter}, pfad, format);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace testhilfe
