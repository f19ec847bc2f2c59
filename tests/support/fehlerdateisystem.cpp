/*
 * Stands between the code and a real file layer, recording each call and failing chosen ones.
 * Every call first goes through faellt, which records it, runs the hook and checks the rules; a
 * nonzero code becomes an EA_Fehler for the call's path, otherwise the call goes on to the real
 * layer. Handles are mapped to the paths they were opened with, so calls on a handle are recorded
 * and matched by that path. A corruption rule alters bytes written to or read from one path, and
 * set values for free space, unit and kind replace the real answers.
 */
#include "tests/support/fehlerdateisystem.hpp"

#include <algorithm>

#include "conversion/ea_fehler.hpp"

namespace testhilfe {

namespace {
[[noreturn]] void wirf(int code, const std::string& pfad) {
  throw konv::EA_Fehler::system(code, pfad);
}
}  // namespace

// Each operation's name for messages; "?" for a value outside the enumeration.
const char* op_name(Op op) {
  switch (op) {
    case Op::eintrag:
      return "eintrag";
    case Op::existiert:
      return "existiert";
    case Op::oeffnen:
      return "oeffnen";
    case Op::vom_datentraeger_oeffnen:
      return "vom_datentraeger_oeffnen";
    case Op::anlegen:
      return "anlegen";
    case Op::lesen:
      return "lesen";
    case Op::schreiben:
      return "schreiben";
    case Op::laenge:
      return "laenge";
    case Op::sichern:
      return "sichern";
    case Op::schliessen:
      return "schliessen";
    case Op::umbenennen:
      return "umbenennen";
    case Op::loeschen:
      return "loeschen";
    case Op::verzeichnis_sichern:
      return "verzeichnis_sichern";
    case Op::verzeichnis_lesen:
      return "verzeichnis_lesen";
    case Op::rechte_uebernehmen:
      return "rechte_uebernehmen";
    case Op::freier_platz:
      return "freier_platz";
    case Op::verzeichnis_anlegen:
      return "verzeichnis_anlegen";
    case Op::sperren:
      return "sperren";
  }
  return "?";
}

// Counts recorded calls of the operation, including the one faellt has just recorded, so the first
// call of an operation counts as 1.
std::size_t Fehlerdateisystem::anzahl(Op op) const {
  std::size_t n = 0;
  for (const auto& a : aufrufe_) n += a.op == op ? 1 : 0;
  return n;
}

// Rules are tried in the order added and the first that fires decides. A lasting rule that has
// fired fails every later call of the operation it fired on, even one chosen by overall count,
// since r.op is set to that call's operation. Counts match by equality, so a short-write rule
// whose chosen call is not a write is skipped and never fires later. A short write returns -1 only
// so the caller sees nonzero; schreiben reads kurz_ to tell it from a failure. Example:
// fehler_bei(3, 5, Fehlerart::dauerhaft) with the third call a read fails that read with 5 and
// every read after it.
int Fehlerdateisystem::faellt(Op op, const std::string& pfad) {
  aufrufe_.push_back({op, pfad, {}});
  if (vorher_) vorher_(aufrufe_.back());
  kurz_ = false;
  for (auto& r : regeln_) {
    if (r.aktiv && r.op == op) return r.code;
    const bool trifft = r.je_op ? (op == r.op && anzahl(op) == r.n) : aufrufe_.size() == r.n;
    if (!trifft || (r.art == Fehlerart::kurz && op != Op::schreiben)) continue;
    ausgeloest_ = true;
    if (r.art == Fehlerart::dauerhaft) {
      r.aktiv = true;
      r.op = op;
    }
    kurz_ = r.art == Fehlerart::kurz;
    return kurz_ ? -1 : r.code;
  }
  return 0;
}

konv::Eintrag Fehlerdateisystem::eintrag(const std::string& pfad) {
  if (const int c = faellt(Op::eintrag, pfad)) wirf(c, pfad);
  konv::Eintrag e = echt_.eintrag(pfad);
  // The real entry is taken first, and only its link count is replaced.
  if (links_unbekannt_) e.links = 0;
  return e;
}

bool Fehlerdateisystem::existiert(const std::string& pfad) {
  // The exists test answers no where the system cannot tell.
  if (faellt(Op::existiert, pfad) != 0) return false;
  return echt_.existiert(pfad);
}

konv::Dateihandle Fehlerdateisystem::oeffnen(const std::string& pfad, konv::Zugriff zugriff) {
  if (const int c = faellt(Op::oeffnen, pfad)) wirf(c, pfad);
  const konv::Dateihandle h = echt_.oeffnen(pfad, zugriff);
  offen_[h] = pfad;
  // Reads through this handle are corrupted only if the layer has already created the corrupted
  // path.
  nach_anlegen_[h] = angelegt_ && verfaelschung_ && verfaelschung_->pfad == pfad;
  return h;
}

konv::Dateihandle Fehlerdateisystem::vom_datentraeger_oeffnen(const std::string& pfad) {
  if (const int c = faellt(Op::vom_datentraeger_oeffnen, pfad)) wirf(c, pfad);
  const konv::Dateihandle h = echt_.vom_datentraeger_oeffnen(pfad);
  offen_[h] = pfad;
  nach_anlegen_[h] = angelegt_ && verfaelschung_ && verfaelschung_->pfad == pfad;
  return h;
}

konv::Dateihandle Fehlerdateisystem::anlegen(const std::string& pfad, konv::Anlegen art) {
  if (const int c = faellt(Op::anlegen, pfad)) wirf(c, pfad);
  const konv::Dateihandle h = echt_.anlegen(pfad, art);
  offen_[h] = pfad;
  // Once set, this stays set for the layer's life, so every later open of the path is marked.
  if (verfaelschung_ && verfaelschung_->pfad == pfad) angelegt_ = true;
  return h;
}

std::size_t Fehlerdateisystem::lesen(konv::Dateihandle h, std::uint64_t pos,
                                     std::span<unsigned char> daten) {
  if (const int c = faellt(Op::lesen, offen_[h])) wirf(c, offen_[h]);
  std::size_t n = echt_.lesen(h, pos, daten);
  if (!verfaelschung_ || !nach_anlegen_[h]) return n;
  const std::uint64_t o = verfaelschung_->offset;
  // Only a read whose returned bytes cover the offset is touched. Example: pos 4096, 4096 bytes
  // read, offset 5000: a short read returns 904, a flip changes buffer byte 904.
  if (o < pos || o >= pos + n) return n;
  verfaelscht_ = true;
  if (verfaelschung_->art == Verfaelschung::lesen_kurz) return static_cast<std::size_t>(o - pos);
  if (verfaelschung_->art == Verfaelschung::lesen_kippt) daten[o - pos] ^= 0x01;
  return n;
}

std::size_t Fehlerdateisystem::schreiben(konv::Dateihandle h, std::uint64_t pos,
                                         std::span<const unsigned char> daten) {
  if (const int c = faellt(Op::schreiben, offen_[h])) {
    if (!kurz_) wirf(c, offen_[h]);
    // Half the bytes, rounded down, are written and the real layer's count is returned: 4096 bytes
    // store 2048, a single byte stores none.
    return echt_.schreiben(h, pos, daten.first(daten.size() / 2));
  }
  // Write corruption matches the path on every handle, not only those opened after creation.
  if (!verfaelschung_ || verfaelschung_->pfad != offen_[h]) return echt_.schreiben(h, pos, daten);
  std::vector<unsigned char> kopie(daten.begin(), daten.end());
  const std::uint64_t o = verfaelschung_->offset;
  if (verfaelschung_->art == Verfaelschung::schreiben_kippt && o >= pos && o < pos + kopie.size()) {
    kopie[o - pos] ^= 0x01;
    verfaelscht_ = true;
  }
  if (verfaelschung_->art == Verfaelschung::schreiben_haengt) {
    // A zero byte is appended to every write to the path, not just the first.
    kopie.push_back(0);
    verfaelscht_ = true;
  }
  // The caller hears that its own bytes were stored, as from a disk that lies.
  return std::min(echt_.schreiben(h, pos, kopie), daten.size());
}

std::uint64_t Fehlerdateisystem::laenge(konv::Dateihandle h) {
  if (const int c = faellt(Op::laenge, offen_[h])) wirf(c, offen_[h]);
  return echt_.laenge(h);
}

void Fehlerdateisystem::sichern(konv::Dateihandle h) {
  if (const int c = faellt(Op::sichern, offen_[h])) wirf(c, offen_[h]);
  echt_.sichern(h);
}

void Fehlerdateisystem::schliessen(konv::Dateihandle h) {
  // The call is recorded and judged first, then the handle is released in both layers, so a
  // failing close leaves nothing open.
  const int c = faellt(Op::schliessen, offen_[h]);
  const std::string pfad = offen_[h];
  offen_.erase(h);
  echt_.schliessen(h);  // a failed close still releases the handle
  if (c != 0) wirf(c, pfad);
}

void Fehlerdateisystem::umbenennen(const std::string& von, const std::string& nach, bool ersetzen) {
  const int c = faellt(Op::umbenennen, von);
  // The new name is added after the hook has run, so the hook sees the call without it; rules
  // match on the old name.
  aufrufe_.back().nach = nach;
  if (c != 0) wirf(c, von);
  echt_.umbenennen(von, nach, ersetzen);
}

void Fehlerdateisystem::loeschen(const std::string& pfad) {
  if (const int c = faellt(Op::loeschen, pfad)) wirf(c, pfad);
  echt_.loeschen(pfad);
}

void Fehlerdateisystem::verzeichnis_sichern(const std::string& verzeichnis) {
  if (const int c = faellt(Op::verzeichnis_sichern, verzeichnis)) wirf(c, verzeichnis);
  echt_.verzeichnis_sichern(verzeichnis);
}

void Fehlerdateisystem::verzeichnis_anlegen(const std::string& pfad) {
  if (const int c = faellt(Op::verzeichnis_anlegen, pfad)) wirf(c, pfad);
  echt_.verzeichnis_anlegen(pfad);
}

void Fehlerdateisystem::verzeichnis_anlegen_wie(const std::string& pfad, const konv::Eintrag& von) {
  // Recorded as verzeichnis_anlegen, so rules for that operation also cover creating a directory
  // like another.
  if (const int c = faellt(Op::verzeichnis_anlegen, pfad)) wirf(c, pfad);
  echt_.verzeichnis_anlegen_wie(pfad, von);
}

void Fehlerdateisystem::verzeichnis_entfernen(const std::string& pfad) {
  if (const int c = faellt(Op::verzeichnis_anlegen, pfad)) wirf(c, pfad);
  echt_.verzeichnis_entfernen(pfad);
}

std::vector<std::string> Fehlerdateisystem::verzeichnis_lesen(const std::string& verzeichnis,
                                                              std::string_view muster) {
  if (const int c = faellt(Op::verzeichnis_lesen, verzeichnis)) wirf(c, verzeichnis);
  return echt_.verzeichnis_lesen(verzeichnis, muster);
}

void Fehlerdateisystem::rechte_uebernehmen(konv::Dateihandle h, const konv::Eintrag& von) {
  if (const int c = faellt(Op::rechte_uebernehmen, offen_[h])) wirf(c, offen_[h]);
  echt_.rechte_uebernehmen(h, von);
}

std::uint64_t Fehlerdateisystem::freier_platz(const std::string& verzeichnis) {
  if (const int c = faellt(Op::freier_platz, verzeichnis)) wirf(c, verzeichnis);
  return frei_ ? *frei_ : echt_.freier_platz(verzeichnis);
}

konv::Dateihandle Fehlerdateisystem::sperren(const std::string& pfad) {
  if (const int c = faellt(Op::sperren, pfad)) wirf(c, pfad);
  // Looks up the real entry directly, unrecorded, so that only a newly created lock file takes its
  // cost from the set free space, clamped at 0: 1000 free and a cost of 4096 leave 0.
  const bool neu = echt_.eintrag(pfad).art == konv::Eintragsart::fehlt;
  const konv::Dateihandle h = echt_.sperren(pfad);
  if (neu && frei_) *frei_ -= std::min(*frei_, sperre_kostet_);
  offen_[h] = pfad;
  return h;
}

}  // namespace testhilfe
