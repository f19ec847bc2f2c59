/*
 * Generates sample records of the old fixed-size formats and whole files of them. Each record
 * starts as pseudo-random bytes from a splitmix64 generator seeded from the seed and the record's
 * index. Its fields are then overwritten with counted strings: authors, titles, publishers and
 * places from code-page-1252 tables, plus numbers, and a long text of one to six sentences joined
 * by mixed line breaks. `altdatei` joins the records in memory and `altdatei_schreiben` streams
 * them to a file. Record i depends only on seed and i, so it is the same bytes from all three
 * functions.
 */
#include "beispiel/beispieldaten.hpp"

#include <array>
#include <fstream>
#include <string_view>

namespace beispiel {

namespace {

// Code page 1252: E4 ä, F6 ö, FC ü, C4 Ä, D6 Ö, DC Ü, DF ß, 80 €.
constexpr std::array<std::string_view, 8> autoren = {"M\xFCller, Hans",
                                                     "Schr\xF6"
                                                     "der, Anna",
                                                     "Gro\xDF, Katharina",
                                                     "\xD6zt\xFCrk, Deniz",
                                                     "Wei\xDF, J\xFCrgen",
                                                     "B\xE4"
                                                     "cker, Lena",
                                                     "Fischer, Ulrich",
                                                     "\xC4rger, Paul"};
constexpr std::array<std::string_view, 8> titel = {"Grundz\xFCge der Bibliothekskunde",
                                                   "Die sch\xF6nsten M\xE4rchen",
                                                   "\xDC"
                                                   "ber das Sammeln von Quellen",
                                                   "Stra\xDF"
                                                   "enbau im Mittelalter",
                                                   "Geschichte der B\xFC"
                                                   "cherei",
                                                   "Preise in \x80 und DM",
                                                   "Kleine \xD6kologie des Waldes",
                                                   "Register und Verweise"};
constexpr std::array<std::string_view, 6> verlage = {"Verlag K\xF6hler",
                                                     "B\xFCrgerbuch",
                                                     "Hanser",
                                                     "Gr\xE4"
                                                     "fe & Unzer",
                                                     "Westermann",
                                                     "Selbstverlag"};
constexpr std::array<std::string_view, 6> orte = {"M\xFCnchen",    "K\xF6ln",   "Berlin",
                                                  "D\xFCsseldorf", "Z\xFCrich", "Wien"};
constexpr std::array<std::string_view, 5> saetze = {
    "Ein gr\xFCndlicher \xDC"
    "berblick.",
    "Preis: 12,50 \x80.", "Vergriffen; nur als Kopie.", "Mit Abbildungen und Karten.",
    "Zitat S. 17: \x84"
    "Wissen ist Macht\x93."};
constexpr std::array<std::string_view, 4> umbrueche = {"\r\n", "\n", "\r", " "};

class Zufall {
 public:
  explicit Zufall(std::uint64_t s) : z_(s) {}
  std::uint64_t operator()() {  // splitmix64
    std::uint64_t x = (z_ += 0x9E3779B97F4A7C15ull);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
  }
  template <class T>
  const auto& wahl(const T& liste) {
    // Indexes by the draw modulo the list's size; the lists here hold 4 to 8 entries, so a draw of
    // 13 on the 8 authors picks index 5.
    return liste[(*this)() % liste.size()];
  }

 private:
  std::uint64_t z_;
};

// Writes text into a counted string, cut to its capacity; the unused bytes hold noise.
void setzen(std::vector<unsigned char>& satz, konv::ShortStr_Feld f, std::string_view text,
            Zufall& z) {
  // Text longer than the field is cut: 30 bytes into a capacity of 20 stores a count of 20 and the
  // first 20 bytes.
  const std::size_t n = std::min(text.size(), f.kapazitaet);
  // The count occupies one byte at the field's offset, and the text follows from offset + 1.
  satz[f.offset] = static_cast<unsigned char>(n);
  // Runs over the whole capacity, so the tail gets fresh noise and each field advances the
  // generator by its unused bytes, which shifts every later draw.
  for (std::size_t i = 0; i < f.kapazitaet; ++i)
    satz[f.offset + 1 + i] =
        i < n ? static_cast<unsigned char>(text[i]) : static_cast<unsigned char>(z() & 0xFF);
}

// Prefix and number, appended in place (GCC 12 warns falsely on literal + std::string).
std::string mit_zahl(std::string_view vorsatz, std::uint64_t zahl) {
  std::string s(vorsatz);
  s += std::to_string(zahl);
  return s;
}

}  // namespace

std::vector<unsigned char> altsatz(const konv::Altsatzlayout& format, std::uint64_t i,
                                   std::uint64_t seed) {
  // Each record gets its own generator state from seed and index, so a record never depends on the
  // ones before it.
  Zufall z(seed * 0x100000001B3ull + i);
  std::vector<unsigned char> s(format.groesse);
  // Prefills the whole record so that bytes outside the fields hold noise too.
  for (auto& b : s) b = static_cast<unsigned char>(z() & 0xFF);

  setzen(s, format.Feld[0], z.wahl(autoren), z);
  setzen(s, format.Feld[1], z.wahl(titel), z);
  setzen(s, format.Feld[2], z.wahl(verlage), z);
  setzen(s, format.Feld[3], z.wahl(orte), z);
  // Years 1950 to 2024, since the draw modulo 75 lies in 0..74.
  setzen(s, format.Feld[4], std::to_string(1950 + z() % 75), z);
  setzen(s, format.Feld[5], mit_zahl("Bd. ", 1 + z() % 12), z);
  // Always six digits, from 100000 to 999999.
  setzen(s, format.Feld[6], mit_zahl("ISBN 3-", 100000 + z() % 900000), z);
  // Record 12345 gets "N2345".
  setzen(s, format.Kurzfeld_1, mit_zahl("N", i % 10000), z);

  std::string lang;
  const std::size_t teile = 1 + z() % 6;
  for (std::size_t t = 0; t < teile; ++t) {
    // A separator goes before every part except the first: CRLF, LF, CR or a space.
    if (t > 0) lang += z.wahl(umbrueche);
    lang += z.wahl(saetze);
  }
  // Joined text beyond the field's capacity is cut, possibly mid-sentence or between CR and LF.
  setzen(s, format.Langtext, lang, z);
  return s;
}

std::vector<unsigned char> altdatei(const konv::Altsatzlayout& format, std::uint64_t n,
                                    std::uint64_t seed) {
  std::vector<unsigned char> d;
  d.reserve(n * format.groesse);
  // Each record is regenerated from the seed and its index, the same bytes `altdatei_schreiben`
  // writes.
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto s = altsatz(format, i, seed);
    d.insert(d.end(), s.begin(), s.end());
  }
  return d;
}

bool altdatei_schreiben(const std::string& pfad, const konv::Altsatzlayout& format, std::uint64_t n,
                        std::uint64_t seed) {
  // Truncates an existing file; if opening fails, the loop writes nothing and false is returned.
  std::ofstream aus(pfad, std::ios::binary | std::ios::trunc);
  // Stops at the first failed write, since the stream then tests false.
  for (std::uint64_t i = 0; i < n && aus; ++i) {
    const auto s = altsatz(format, i, seed);
    aus.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
  }
  // Closing flushes the buffer, and the state is read afterwards so a failed final flush also
  // yields false.
  aus.close();
  return static_cast<bool>(aus);
}

}  // namespace beispiel
