// Byte layouts of the three record formats of the data files.
// Every offset follows from the fields before it; capacities and sizes stand here once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace konv {

// ShortStr[n]: one length byte, then n character bytes.
struct ShortStr_Feld {
  std::size_t offset;
  std::size_t kapazitaet;
  [[nodiscard]] constexpr std::size_t ende() const { return offset + 1 + kapazitaet; }
};

// A run of bytes that the conversion does not interpret.
struct Bytefeld {
  std::size_t offset;
  std::size_t groesse;
  [[nodiscard]] constexpr std::size_t ende() const { return offset + groesse; }
};

namespace detail {
// Lays fields out back to back, without alignment.
class Leger {
 public:
  constexpr ShortStr_Feld shortstr(std::size_t kapazitaet) {
    const ShortStr_Feld f{pos_, kapazitaet};
    pos_ = f.ende();
    return f;
  }
  constexpr Bytefeld bytes(std::size_t groesse) {
    const Bytefeld f{pos_, groesse};
    pos_ = f.ende();
    return f;
  }
  [[nodiscard]] constexpr std::size_t pos() const { return pos_; }

 private:
  std::size_t pos_ = 0;
};
}  // namespace detail

inline constexpr std::size_t wert_groesse = 4;
inline constexpr std::size_t langtext_alt_kapazitaet = 255;

enum class Altformat { v1_00, v1_01 };

// Satz_1_00 and Satz_1_01 share their order of fields; only capacities differ.
struct Altsatzlayout {
  Altformat art;
  const char* version;                // as the user names it
  std::array<ShortStr_Feld, 7> Feld;  // Feld_1 .. Feld_7
  ShortStr_Feld Kurzfeld_1;
  std::array<Bytefeld, 3> Wert;  // Wert_1 .. Wert_3
  ShortStr_Feld Langtext;
  Bytefeld Rest;
  std::size_t groesse;
};

constexpr Altsatzlayout altsatz_anlegen(Altformat art, const char* version,
                                        std::size_t feld_kapazitaet,
                                        std::size_t kurzfeld_kapazitaet, std::size_t rest) {
  detail::Leger l;
  Altsatzlayout s{};
  s.art = art;
  s.version = version;
  for (std::size_t i = 0; i < 6; ++i) s.Feld[i] = l.shortstr(feld_kapazitaet);
  s.Kurzfeld_1 = l.shortstr(kurzfeld_kapazitaet);
  for (auto& w : s.Wert) w = l.bytes(wert_groesse);
  s.Feld[6] = l.shortstr(40);
  s.Langtext = l.shortstr(langtext_alt_kapazitaet);
  s.Rest = l.bytes(rest);
  s.groesse = l.pos();
  return s;
}

inline constexpr Altsatzlayout Satz_1_00 = altsatz_anlegen(Altformat::v1_00, "1.00", 25, 7, 63);
inline constexpr Altsatzlayout Satz_1_01 =
    altsatz_anlegen(Altformat::v1_01, "1.01-1.70", 40, 5, 95);

inline constexpr const Altsatzlayout& altsatz(Altformat art) {
  return art == Altformat::v1_00 ? Satz_1_00 : Satz_1_01;
}
inline constexpr const Altsatzlayout& anderes_altformat(const Altsatzlayout& format) {
  return format.art == Altformat::v1_00 ? Satz_1_01 : Satz_1_00;
}
static_assert(Satz_1_00.groesse == 536);
static_assert(Satz_1_01.groesse == 656);

struct Neusatzlayout {
  std::array<ShortStr_Feld, 7> Feld;      // Feld_1 .. Feld_7
  std::array<ShortStr_Feld, 4> Kurzfeld;  // Kurzfeld_1 .. Kurzfeld_4
  Bytefeld Luecke_1;
  std::array<Bytefeld, 3> Wert;
  Bytefeld Langtext;                        // UTF-16LE, ended by a zero unit
  Bytefeld Satznummer;                      // 32-bit little-endian
  std::array<Bytefeld, 5> Zusatzwert;       // 32-bit, written as 0
  std::array<ShortStr_Feld, 5> Zusatzfeld;  // written empty
  Bytefeld Luecke_2;
  std::size_t groesse;
  std::size_t langtext_max_einheiten;  // code units before the zero unit
};

constexpr Neusatzlayout neusatz_anlegen() {
  detail::Leger l;
  Neusatzlayout s{};
  for (std::size_t i = 0; i < 6; ++i) s.Feld[i] = l.shortstr(60);
  for (auto& k : s.Kurzfeld) k = l.shortstr(10);
  s.Luecke_1 = l.bytes(2);
  for (auto& w : s.Wert) w = l.bytes(wert_groesse);
  s.Feld[6] = l.shortstr(60);
  s.Langtext = l.bytes(5003);
  s.Satznummer = l.bytes(4);
  for (auto& z : s.Zusatzwert) z = l.bytes(4);
  for (auto& z : s.Zusatzfeld) z = l.shortstr(40);
  s.Luecke_2 = l.bytes(3);
  s.groesse = l.pos();
  s.langtext_max_einheiten = (s.Langtext.groesse - 2) / 2;
  return s;
}

inline constexpr Neusatzlayout Satz_3_00 = neusatz_anlegen();
static_assert(Satz_3_00.groesse == 5720);
static_assert(Satz_3_00.langtext_max_einheiten == 2500);

// The longest text that an old Langtext can give: every character a line break made CR LF.
inline constexpr std::size_t langtext_alt_max_einheiten = 2 * langtext_alt_kapazitaet;
static_assert(langtext_alt_max_einheiten <= Satz_3_00.langtext_max_einheiten);

// Version.ver: one record holding the data version of the directory.
struct Versionssatzlayout {
  Bytefeld reserviert_1;
  Bytefeld Datenversion;  // 32-bit little-endian
  Bytefeld reserviert_2;
  std::size_t groesse;
};

constexpr Versionssatzlayout versionssatz_anlegen() {
  detail::Leger l;
  Versionssatzlayout v{};
  v.reserviert_1 = l.bytes(16);
  v.Datenversion = l.bytes(4);
  v.reserviert_2 = l.bytes(84);
  v.groesse = l.pos();
  return v;
}

inline constexpr Versionssatzlayout Versionssatz = versionssatz_anlegen();
inline constexpr std::int32_t datenversion_3_00 = 300;
static_assert(Versionssatz.groesse == 104);

// The record image of the new format.
struct Satz_3_00_Bild {
  std::array<unsigned char, Satz_3_00.groesse> bytes{};
};

}  // namespace konv
