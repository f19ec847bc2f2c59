/*
 * Keeps the directory in Zustand: names mapped to node numbers, where 0 marks a folder, and per
 * node its current data, durable data and pending writes. A changing call applies its change at
 * once and queues it, names through namen_aendern and data in Knoten::offen, then schritt copies
 * the whole Zustand into bilder_ while recording. sichern and verzeichnis_sichern make pending
 * changes durable. nach_stromausfall rebuilds one picture from its durable state plus each pending
 * change by its fate, taking fates for name changes first and then for each node in number order,
 * the order offene_aenderungen and daten_in_reihenfolge use too.
 */
#include "tests/support/speicherdateisystem.hpp"

#include <algorithm>
#include <cstring>

#include "conversion/datennamen.hpp"
#include "conversion/ea_fehler.hpp"
#include "tests/support/plattform.hpp"

namespace testhilfe {

namespace {

[[noreturn]] void wirf(int code, const std::string& pfad) {
  throw konv::EA_Fehler::system(code, pfad);
}

// When the write ends past daten, daten grows with zero bytes: 3 bytes at pos 4 into 2 bytes gives
// 7 bytes, with bytes 2 and 3 zero.
void anwenden(Bytes& daten, const Bytes& stueck, std::uint64_t pos) {
  if (daten.size() < pos + stueck.size()) daten.resize(pos + stueck.size(), 0);
  std::copy(stueck.begin(), stueck.end(), daten.begin() + static_cast<std::ptrdiff_t>(pos));
}

}  // namespace

const char* rest_name(Rest r) {
  switch (r) {
    case Rest::alles:
      return "alles";
    case Rest::nichts:
      return "nichts";
    case Rest::anfang:
      return "Anfang";
  }
  return "?";
}

// A name in the directory, or "folder/name" in a folder made by verzeichnis_anlegen (node 0).
std::string Speicherdateisystem::name(const std::string& pfad, bool roh) const {
  // Paths outside the directory count as missing.
  if (!pfad.starts_with(pfad_)) wirf(code::fehlt, pfad);
  std::string n = pfad.substr(pfad_.size());
  // A trailing slash is dropped, so "d/" and "d" name the same entry.
  if (n.ends_with('/')) n.pop_back();
  const auto schnitt = n.find('/');
  // Only one level is allowed: the part before the slash must name a folder (node 0), and a second
  // slash fails, so "a/b/c" throws.
  if (schnitt != std::string::npos) {
    const auto it = z_.namen.find(n.substr(0, schnitt));
    if (it == z_.namen.end() || it->second != 0 || n.find('/', schnitt + 1) != std::string::npos)
      wirf(code::fehlt, pfad);
  }
  // The case-blind search runs only when the exact spelling is absent; map order makes the
  // alphabetically first matching spelling win.
  if (roh || !ohne_fall_ || z_.namen.contains(n)) return n;
  for (const auto& [m, k] : z_.namen)
    if (konv::klein(m) == konv::klein(n)) return m;
  // With no match the given spelling is kept, so a new entry stores it.
  return n;
}

namespace {

// The folder a name lies in: "" for the directory itself.
std::string ordner_von(const std::string& n) {
  const auto schnitt = n.find('/');
  return schnitt == std::string::npos ? std::string() : n.substr(0, schnitt);
}

}  // namespace

// The file goes into both name maps with equal current and durable data, so every cut keeps it; no
// picture is taken.
void Speicherdateisystem::datei_setzen(const std::string& n, const Bytes& inhalt) {
  const int k = z_.naechster++;
  z_.knoten[k] = {inhalt, inhalt, {}};
  z_.namen[n] = k;
  z_.namen_dauerhaft[n] = k;
}

std::optional<Bytes> Speicherdateisystem::datei(const std::string& n) const {
  const auto it = z_.namen.find(n);
  if (it == z_.namen.end() || it->second == 0) return std::nullopt;
  return z_.knoten.at(it->second).daten;
}

void Speicherdateisystem::schritt() {
  // The whole state is copied, so each picture holds names, nodes and pending changes exactly as
  // they were after that step.
  if (aufnehmen_) bilder_.push_back(z_);
}

Speicherdateisystem Speicherdateisystem::nach_stromausfall(std::size_t i, Rest verzeichnis,
                                                           Rest daten) const {
  // In order: a beginning of the names' changes, and of each file's writes; a single write
  // may survive torn.
  const Zustand& b = bilder_.at(i);
  // anfang keeps n/2 rounded down: 1 of 3 pending changes, none of 1.
  auto wie_viele = [](Rest r, std::size_t n) {
    return r == Rest::alles ? n : r == Rest::nichts ? 0 : n / 2;
  };
  Schicksale wahl;
  // Name changes are only kept or dropped here, never torn.
  for (std::size_t j = 0; j < b.namen_offen.size(); ++j)
    wahl.push_back(j < wie_viele(verzeichnis, b.namen_offen.size()) ? Schicksal::bleibt
                                                                    : Schicksal::faellt);
  for (const auto& [k, kn] : b.knoten) {
    // Half of a single change is none, so a lone pending write is torn instead and keeps its first
    // half; a lone truncation still rounds down to dropped.
    const bool einzeln = daten == Rest::anfang && kn.offen.size() == 1 && !kn.offen[0].kuerzen;
    for (std::size_t j = 0; j < kn.offen.size(); ++j)
      wahl.push_back(einzeln                                 ? Schicksal::reisst
                     : j < wie_viele(daten, kn.offen.size()) ? Schicksal::bleibt
                                                             : Schicksal::faellt);
  }
  return nach_stromausfall(i, wahl);
}

std::vector<bool> Speicherdateisystem::offene_aenderungen(std::size_t i) const {
  const Zustand& b = bilder_.at(i);
  std::vector<bool> reissbar;
  // A name change can tear only as a move, which both removes and adds a name; a write can tear
  // only with more than one byte; a truncation never tears.
  for (const auto& a : b.namen_offen) reissbar.push_back(!a.weg.empty() && !a.hin.empty());
  for (const auto& [k, kn] : b.knoten)
    for (const auto& a : kn.offen) reissbar.push_back(!a.kuerzen && a.daten.size() > 1);
  return reissbar;
}

Speicherdateisystem Speicherdateisystem::nach_stromausfall(std::size_t i,
                                                           const Schicksale& wahl) const {
  const Zustand& b = bilder_.at(i);
  Speicherdateisystem s(pfad_);
  std::size_t j = 0;
  // Fates past the end of wahl count as kept, so a short wahl keeps the rest.
  auto naechstes = [&] { return j < wahl.size() ? wahl[j++] : Schicksal::bleibt; };
  // The names: the durable ones, then each change since as its fate says.
  std::map<std::string, int> namen = b.namen_dauerhaft;
  for (const auto& a : b.namen_offen) {
    const Schicksal f = naechstes();
    if (f == Schicksal::faellt) continue;
    // A torn move adds the new name but keeps the old one, leaving two names on one node.
    if (!a.weg.empty() && f == Schicksal::bleibt) namen.erase(a.weg);
    if (!a.hin.empty()) namen[a.hin] = a.knoten;
  }
  // Entries of a folder whose own entry is lost cannot be reached.
  std::erase_if(namen, [&](const auto& p) {
    const std::string ordner = ordner_von(p.first);
    // Only one folder level is checked, since name allows no deeper paths.
    return !ordner.empty() && !(namen.contains(ordner) && namen.at(ordner) == 0);
  });
  std::map<int, Bytes> inhalte;
  // Every node takes its fates, named or not, so j stays in step with offene_aenderungen.
  for (const auto& [k, kn] : b.knoten) {
    Bytes inhalt = kn.dauerhaft;
    for (const auto& a : kn.offen) {
      const Schicksal f = naechstes();
      if (f == Schicksal::faellt) continue;
      // Only kept or torn changes get here; a truncation empties the file either way.
      if (a.kuerzen) {
        inhalt.clear();
      } else if (f == Schicksal::reisst) {
        // A torn write applies its first half rounded down, so 5 bytes at pos 10 put 2 bytes at 10
        // and 11.
        anwenden(inhalt,
                 Bytes(a.daten.begin(),
                       a.daten.begin() + static_cast<std::ptrdiff_t>(a.daten.size() / 2)),
                 a.pos);
      } else {
        anwenden(inhalt, a.daten, a.pos);
      }
    }
    inhalte[k] = std::move(inhalt);
  }
  // Nodes that no surviving name reaches are left out; each kept node's content becomes both
  // current and durable, with nothing pending.
  for (const auto& [n, k] : namen) {
    s.z_.namen[n] = k;
    // Names that lead to the same file keep sharing it.
    if (k != 0 && !s.z_.knoten.contains(k)) s.z_.knoten[k] = {inhalte[k], inhalte[k], {}};
  }
  // The new state is fully durable; handles, pictures, recording and the wie_fusefat,
  // ohne_gross_klein and link settings start as the constructor leaves them.
  s.z_.namen_dauerhaft = s.z_.namen;
  // Keeping naechster stops later nodes from reusing a dropped node's number.
  s.z_.naechster = b.naechster;
  return s;
}

// Only data fates are checked: j starts past the name changes, and within a node every change
// after the first one not kept must be dropped. The fates b r f pass; b f b and r b fail.
bool Speicherdateisystem::daten_in_reihenfolge(std::size_t i, const Schicksale& wahl) const {
  const Zustand& b = bilder_.at(i);
  std::size_t j = b.namen_offen.size();
  for (const auto& [k, kn] : b.knoten) {
    bool vorbei = false;  // a change was dropped or torn: none after it may survive
    for (std::size_t m = 0; m < kn.offen.size(); ++m, ++j) {
      const Schicksal f = j < wahl.size() ? wahl[j] : Schicksal::bleibt;
      if (vorbei && f != Schicksal::faellt) return false;
      vorbei = vorbei || f != Schicksal::bleibt;
    }
  }
  return true;
}

// Each name adds name, NUL, node number, NUL, data, NUL, with no data for folders; map order makes
// equal states give equal text, and the node numbers tell shared files from copies.
std::string Speicherdateisystem::abbild() const {
  std::string a;
  for (const auto& [n, k] : z_.namen) {
    a += n + '\0' + std::to_string(k) + '\0';
    if (k != 0) {
      const Bytes& d = z_.knoten.at(k).daten;
      a.append(d.begin(), d.end());
    }
    a += '\0';
  }
  return a;
}

std::string schicksal_text(const Schicksale& s) {
  std::string t;
  for (const Schicksal f : s) {
    if (!t.empty()) t += ' ';
    t += f == Schicksal::bleibt ? 'b' : f == Schicksal::faellt ? 'f' : 'r';
  }
  return t;
}

std::vector<Schicksale> schicksale(const std::vector<bool>& reissbar, std::size_t hoechstens,
                                   std::mt19937& zufall) {
  const std::size_t n = reissbar.size();
  std::vector<Schicksale> alle;
  std::size_t kombinationen = 1;
  // The count multiplies 3 per tearable change and 2 per other, stopping once it passes hoechstens
  // so many changes cannot overflow it: {true, false, false} gives 12.
  for (const bool r : reissbar) {
    kombinationen *= r ? 3 : 2;
    if (kombinationen > hoechstens) break;
  }
  // With no changes kombinationen stays 1, and the single empty choice is returned.
  if (kombinationen <= hoechstens) {
    // Counting through every combination, each change a digit of its own base.
    Schicksale w(n, Schicksal::bleibt);
    // This works as an odometer with w[0] turning fastest and relies on bleibt, faellt, reisst
    // being 0, 1, 2: for {false, true} it yields bb, fb, bf, ff, br, fr.
    for (std::size_t z = 0; z < kombinationen; ++z) {
      alle.push_back(w);
      for (std::size_t j = 0; j < n; ++j) {
        const auto basis = reissbar[j] ? 3 : 2;
        const auto stelle = (static_cast<int>(w[j]) + 1) % basis;
        w[j] = static_cast<Schicksal>(stelle);
        if (stelle != 0) break;
      }
    }
    return alle;
  }
  auto muster = [&](auto f) {
    Schicksale w(n);
    for (std::size_t j = 0; j < n; ++j) w[j] = f(j);
    alle.push_back(std::move(w));
  };
  const auto b = Schicksal::bleibt, f = Schicksal::faellt;
  muster([&](std::size_t) { return b; });
  muster([&](std::size_t) { return f; });
  muster([&](std::size_t j) { return j == 0 ? f : b; });
  muster([&](std::size_t j) { return j + 1 == n ? b : f; });
  muster([&](std::size_t j) { return j % 2 == 0 ? b : f; });
  muster([&](std::size_t j) { return j % 2 == 1 ? b : f; });
  muster([&](std::size_t j) { return reissbar[j] ? Schicksal::reisst : b; });
  // The seven fixed patterns are returned even when hoechstens is smaller; random ones only fill
  // up to it.
  while (alle.size() < hoechstens)
    muster([&](std::size_t j) {
      // Each position draws uniformly from its two or three fates.
      return static_cast<Schicksal>(
          std::uniform_int_distribution<int>(0, reissbar[j] ? 2 : 1)(zufall));
    });
  return alle;
}

// The change reaches the current names at once and is queued for cuts; the caller takes the
// picture.
void Speicherdateisystem::namen_aendern(const Namensaenderung& a) {
  if (!a.weg.empty()) z_.namen.erase(a.weg);
  if (!a.hin.empty()) z_.namen[a.hin] = a.knoten;
  z_.namen_offen.push_back(a);
}

int Speicherdateisystem::knoten_von(konv::Dateihandle h) const {
  const auto it = handles_.find(h);
  // Unknown or closed handles fail.
  if (it == handles_.end()) throw konv::EA_Fehler(konv::EA_Fehler::nicht_offen);
  return it->second;
}

konv::Eintrag Speicherdateisystem::eintrag(const std::string& pfad) {
  const std::string n = name(pfad);
  konv::Eintrag e;
  if (n.empty() || n == ".") {  // the directory itself
    e.art = konv::Eintragsart::verzeichnis;
    return e;
  }
  const auto it = z_.namen.find(n);
  // A missing name returns the default entry rather than failing.
  if (it == z_.namen.end()) return e;
  if (it->second == 0) {
    e.art = konv::Eintragsart::verzeichnis;
    return e;
  }
  e.art = konv::Eintragsart::datei;
  e.groesse = z_.knoten.at(it->second).daten.size();
  // links counts every name on the node, so after the first step of a rename through a link it is
  // 2.
  e.links = static_cast<std::uint64_t>(std::count_if(
      z_.namen.begin(), z_.namen.end(), [&](const auto& p) { return p.second == it->second; }));
  e.modus = 0644;
  return e;
}

bool Speicherdateisystem::existiert(const std::string& pfad) {
  const auto it = z_.namen.find(name(pfad));
  return it != z_.namen.end() && it->second != 0;
}

konv::Dateihandle Speicherdateisystem::oeffnen(const std::string& pfad, konv::Zugriff) {
  if (fuse_fat_ && name(pfad) != name(pfad, true)) wirf(code::eio, pfad);
  const auto it = z_.namen.find(name(pfad));
  if (it == z_.namen.end()) wirf(code::fehlt, pfad);
  if (it->second == 0) wirf(code::ist_verzeichnis, pfad);
  // Opening changes nothing, so no picture is taken.
  const konv::Dateihandle h = naechstes_handle_++;
  handles_[h] = it->second;
  return h;
}

konv::Dateihandle Speicherdateisystem::anlegen(const std::string& pfad, konv::Anlegen art) {
  const std::string n = name(pfad);
  const auto it = z_.namen.find(n);
  int k = 0;
  // An existing file is emptied now and a truncation is queued, so a cut before sichern can bring
  // back its durable data.
  if (it != z_.namen.end()) {
    if (art == konv::Anlegen::exklusiv) wirf(code::existiert, pfad);
    k = it->second;
    Knoten& kn = z_.knoten.at(k);
    kn.daten.clear();
    kn.offen.push_back({true, 0, {}});
  } else {
    k = z_.naechster++;
    z_.knoten[k] = {};
    namen_aendern({{}, n, k});
  }
  const konv::Dateihandle h = naechstes_handle_++;
  handles_[h] = k;
  schritt();
  return h;
}

std::size_t Speicherdateisystem::lesen(konv::Dateihandle h, std::uint64_t pos,
                                       std::span<unsigned char> daten) {
  const Bytes& d = z_.knoten.at(knoten_von(h)).daten;
  // At or past the end nothing is read; near the end the read is short.
  if (pos >= d.size()) return 0;
  const std::size_t n = std::min<std::size_t>(daten.size(), d.size() - pos);
  std::memcpy(daten.data(), d.data() + pos, n);
  return n;
}

std::size_t Speicherdateisystem::schreiben(konv::Dateihandle h, std::uint64_t pos,
                                           std::span<const unsigned char> daten) {
  Knoten& kn = z_.knoten.at(knoten_von(h));
  // insert reports whether this is the handle's first write.
  const bool erster = geschrieben_.insert(h).second;
  // With cluster_ 0, pos < 0 never holds, so this rule is off until wie_fusefat; with 4096, a
  // handle's second write at pos 100 into a 100-byte file is lost yet reported as written.
  if (!erster && kn.daten.size() <= cluster_ && pos < cluster_) {
    schritt();
    return daten.size();
  }
  Bytes stueck(daten.begin(), daten.end());
  anwenden(kn.daten, stueck, pos);
  // The write goes into the current data and, as a copy, into the pending list for cuts.
  kn.offen.push_back({false, pos, std::move(stueck)});
  schritt();
  return daten.size();
}

std::uint64_t Speicherdateisystem::laenge(konv::Dateihandle h) {
  return z_.knoten.at(knoten_von(h)).daten.size();
}

void Speicherdateisystem::sichern(konv::Dateihandle h) {
  Knoten& kn = z_.knoten.at(knoten_von(h));
  // Only the data becomes durable; a new file's name waits for verzeichnis_sichern.
  kn.dauerhaft = kn.daten;
  kn.offen.clear();
  schritt();
}

void Speicherdateisystem::rechte_uebernehmen(konv::Dateihandle h, const konv::Eintrag&) {
  knoten_von(h);
}

void Speicherdateisystem::schliessen(konv::Dateihandle h) {
  // An unknown handle fails before anything is erased.
  knoten_von(h);
  handles_.erase(h);
  geschrieben_.erase(h);
  gesperrt_.erase(h);  // the lock ends with its handle
}

void Speicherdateisystem::umbenennen(const std::string& von, const std::string& nach,
                                     bool ersetzen) {
  // a is the stored source, b the stored entry the target finds, and schreibweise the target as
  // given.
  const std::string a = name(von), b = name(nach), schreibweise = name(nach, true);
  const auto it = z_.namen.find(a);
  if (it == z_.namen.end()) wirf(code::fehlt, von);
  // Under ohne_gross_klein, a rename onto the source's own other spelling is no conflict.
  if (!ersetzen && z_.namen.contains(b) && (b != a || !ohne_fall_))
    wirf(code::ziel_existiert, nach);
  const auto ziel = z_.namen.find(b);
  const int k = it->second;
  if (ziel != z_.namen.end() && ziel->second == k) {
    // The target is on the same node: either another hard-link name, or the same entry, which
    // needs nothing done when the spelling is the same.
    if (b != a || schreibweise == a) return;  // two names of one file
    namen_aendern({a, schreibweise, k});      // the case alone
    ++schreibweise_umbenannt_;
    if (fuse_fat_) {
      Knoten& kn = z_.knoten.at(k);
      const std::size_t bleibt = cluster_ != 0 ? cluster_ : 4096;
      // Everything past the first cluster is zeroed and made durable at once with nothing queued,
      // so no cut undoes it.
      for (std::size_t i = bleibt; i < kn.daten.size(); ++i) kn.daten[i] = 0;
      kn.dauerhaft = kn.daten;
    }
    schritt();
    return;
  }
  // A target stored under another spelling would not be overwritten by setting hin, so it is
  // removed first as a change of its own.
  if (ziel != z_.namen.end() && b != schreibweise) namen_aendern({b, {}, 0});
  if (!ersetzen && ueber_link_) {
    // The link comes first, then a picture, then the removal: a cut between the two pictures
    // leaves both names.
    namen_aendern({{}, schreibweise, k});
    schritt();
    namen_aendern({a, {}, 0});
  } else {
    // This is a single change, which a cut can tear into both names.
    namen_aendern({a, schreibweise, k});
  }
  schritt();
}

void Speicherdateisystem::loeschen(const std::string& pfad) {
  const std::string n = name(pfad);
  if (!z_.namen.contains(n)) wirf(code::fehlt, pfad);
  // This is queued like any name change; the name stays durable until verzeichnis_sichern.
  namen_aendern({n, {}, 0});
  schritt();
}

void Speicherdateisystem::verzeichnis_sichern(const std::string& verzeichnis) {
  // Only that directory's names become durable, in the order they changed.
  const std::string ordner = verzeichnis == pfad_ ? std::string() : name(verzeichnis);
  std::vector<Namensaenderung> rest;
  for (const auto& a : z_.namen_offen) {
    // A change is filed under the folder of its old name if it has one, else of its new name, so a
    // move between folders becomes durable with its source folder.
    if (ordner_von(a.weg.empty() ? a.hin : a.weg) != ordner) {
      rest.push_back(a);
      continue;
    }
    if (!a.weg.empty()) z_.namen_dauerhaft.erase(a.weg);
    if (!a.hin.empty()) z_.namen_dauerhaft[a.hin] = a.knoten;
  }
  // Changes of other folders stay pending in their order.
  z_.namen_offen = std::move(rest);
  schritt();
}

void Speicherdateisystem::verzeichnis_anlegen(const std::string& pfad) {
  const std::string n = name(pfad);
  if (z_.namen.contains(n)) wirf(code::existiert, pfad);
  // A folder is a name on node 0, with no node of its own.
  namen_aendern({{}, n, 0});
  schritt();
}

void Speicherdateisystem::verzeichnis_entfernen(const std::string& pfad) {
  const std::string n = name(pfad);
  const auto it = z_.namen.find(n);
  if (it == z_.namen.end() || it->second != 0) wirf(code::fehlt, pfad);
  // Any entry inside counts as not empty and is reported as existiert.
  for (const auto& [m, k] : z_.namen)
    if (ordner_von(m) == n) wirf(code::existiert, pfad);
  namen_aendern({n, {}, 0});
  schritt();
}

std::vector<std::string> Speicherdateisystem::verzeichnis_lesen(const std::string& verzeichnis,
                                                                std::string_view muster) {
  const std::string ordner = verzeichnis == pfad_ ? std::string() : name(verzeichnis);
  // Only the pattern's leading character is dropped; the rest must end the name.
  const std::string_view endung = muster.substr(1);  // "*" or "*.ltr"
  std::vector<std::string> namen;
  for (const auto& [n, k] : z_.namen)
    if (ordner_von(n) == ordner && konv::endet_mit(n, endung))
      namen.push_back(ordner.empty() ? n : n.substr(ordner.size() + 1));
  return namen;
}

std::uint64_t Speicherdateisystem::freier_platz(const std::string&) {
  return std::uint64_t{1} << 40;
}

konv::Dateihandle Speicherdateisystem::sperren(const std::string& pfad) {
  const std::string n = name(pfad);
  // A missing lock file is created as a new empty file, with a step of its own.
  if (!z_.namen.contains(n)) {
    const int k = z_.naechster++;
    z_.knoten[k] = {};
    namen_aendern({{}, n, k});
    schritt();
  }
  const int k = z_.namen.at(n);
  // Only another handle on the same node that already holds the lock conflicts; closing that
  // handle frees the lock.
  for (const auto& [h, kn] : handles_)
    if (kn == k && gesperrt_.contains(h)) throw konv::Sperrkonflikt();
  const konv::Dateihandle h = naechstes_handle_++;
  handles_[h] = k;
  gesperrt_.insert(h);
  return h;
}

}  // namespace testhilfe
