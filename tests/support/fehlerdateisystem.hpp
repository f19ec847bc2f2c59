// A file layer over the real one that fails chosen calls as the operating system would, and
// records every call it passes on.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "conversion/dateisystem.hpp"

namespace testhilfe {

enum class Op {
  eintrag,
  existiert,
  oeffnen,
  vom_datentraeger_oeffnen,
  anlegen,
  lesen,
  schreiben,
  laenge,
  sichern,
  schliessen,
  umbenennen,
  loeschen,
  verzeichnis_sichern,
  verzeichnis_lesen,
  rechte_uebernehmen,
  freier_platz,
  sperren,
  verzeichnis_anlegen
};
const char* op_name(Op op);

enum class Fehlerart {
  einmal,     // the call fails with the code, later ones succeed
  dauerhaft,  // this call and every later one of the same operation fail
  kurz        // a write stores half of its bytes and reports that
};

enum class Verfaelschung {
  schreiben_kippt,   // the byte is flipped on its way to the file
  schreiben_haengt,  // every write stores one byte more after its data
  lesen_kurz,        // a read that covers the byte stops before it
  lesen_kippt        // a read that covers the byte returns it flipped
};

struct Aufruf {
  Op op;
  std::string pfad;  // for calls on a handle, the path it was opened with
  std::string nach;  // umbenennen: the new name
};

class Fehlerdateisystem final : public konv::Dateisystem {
 public:
  explicit Fehlerdateisystem(konv::Dateisystem& echt = konv::system_dateisystem()) : echt_(echt) {}

  // Fails call number n (from 1, over all operations).
  void fehler_bei(std::size_t n, int code, Fehlerart art = Fehlerart::einmal) {
    regeln_.push_back({false, Op::eintrag, n, code, art});
  }
  // Fails the n-th call (from 1) of one operation.
  void fehler_bei(Op op, std::size_t n, int code, Fehlerart art = Fehlerart::einmal) {
    regeln_.push_back({true, op, n, code, art});
  }
  // Runs before each call is passed on, with the call as recorded: another writer at work in
  // the directory between two calls.
  void vorher(std::function<void(const Aufruf&)> f) { vorher_ = std::move(f); }
  [[nodiscard]] const std::vector<Aufruf>& aufrufe() const { return aufrufe_; }
  [[nodiscard]] bool ausgeloest() const { return ausgeloest_; }
  [[nodiscard]] std::size_t anzahl(Op op) const;

  konv::Eintrag eintrag(const std::string& pfad) override;
  bool existiert(const std::string& pfad) override;
  konv::Dateihandle oeffnen(const std::string& pfad, konv::Zugriff zugriff) override;
  konv::Dateihandle vom_datentraeger_oeffnen(const std::string& pfad) override;
  konv::Dateihandle anlegen(const std::string& pfad, konv::Anlegen art) override;
  std::size_t lesen(konv::Dateihandle h, std::uint64_t pos,
                    std::span<unsigned char> daten) override;
  std::size_t schreiben(konv::Dateihandle h, std::uint64_t pos,
                        std::span<const unsigned char> daten) override;
  std::uint64_t laenge(konv::Dateihandle h) override;
  void sichern(konv::Dateihandle h) override;
  void schliessen(konv::Dateihandle h) override;
  void umbenennen(const std::string& von, const std::string& nach, bool ersetzen) override;
  void loeschen(const std::string& pfad) override;
  void eigene_attribute_loeschen(const std::string& pfad) override {
    echt_.eigene_attribute_loeschen(pfad);
  }
  void verzeichnis_sichern(const std::string& verzeichnis) override;
  void verzeichnis_anlegen(const std::string& pfad) override;
  void verzeichnis_anlegen_wie(const std::string& pfad, const konv::Eintrag& von) override;
  void verzeichnis_entfernen(const std::string& pfad) override;
  std::vector<std::string> verzeichnis_lesen(const std::string& verzeichnis,
                                             std::string_view muster) override;
  void rechte_uebernehmen(konv::Dateihandle h, const konv::Eintrag& von) override;
  std::uint64_t freier_platz(const std::string& verzeichnis) override;
  konv::Dateihandle sperren(const std::string& pfad) override;
  std::string aufgeloest(const std::string& verzeichnis) override {
    return echt_.aufgeloest(verzeichnis);
  }

  // The free space the layer reports from now on.
  void frei_setzen(std::uint64_t bytes) { frei_ = bytes; }
  std::uint64_t zuordnungseinheit(const std::string& verzeichnis) override {
    return einheit_ ? *einheit_ : echt_.zuordnungseinheit(verzeichnis);
  }
  void einheit_setzen(std::uint64_t bytes) { einheit_ = bytes; }
  konv::Dateisystemart dateisystemart(const std::string& verzeichnis) override {
    return art_ ? *art_ : echt_.dateisystemart(verzeichnis);
  }
  void art_setzen(konv::Dateisystemart art) { art_ = art; }
  bool einheit_angenommen(const std::string& verzeichnis) override {
    return !einheit_ && echt_.einheit_angenommen(verzeichnis);
  }
  bool gleicher_datentraeger(const std::string& a, const std::string& b) override {
    return echt_.gleicher_datentraeger(a, b);
  }
  bool schreibweise_umbenennbar(const std::string& verzeichnis) override {
    return echt_.schreibweise_umbenennbar(verzeichnis);
  }
  // Creating the lock's file takes that many of the free bytes set (an NTFS file record).
  void sperre_kostet(std::uint64_t bytes) { sperre_kostet_ = bytes; }

  // A disk that corrupts what passes to and from the file of that path, at byte offset of the
  // file. Reads are touched only through handles opened after the layer created the file.
  void verfaelschen(Verfaelschung art, const std::string& pfad, std::uint64_t offset) {
    verfaelschung_ = {art, pfad, offset};
  }
  // From now on the layer reports links as a system that cannot tell them (0).
  void links_unbekannt() { links_unbekannt_ = true; }
  // A corruption has touched data.
  [[nodiscard]] bool verfaelscht() const { return verfaelscht_; }

 private:
  struct Regel {
    bool je_op;
    Op op;
    std::size_t n;
    int code;
    Fehlerart art;
    bool aktiv = false;  // a lasting failure has begun
  };
  // Records the call; the code to fail it with, or 0.
  int faellt(Op op, const std::string& pfad = {});

  konv::Dateisystem& echt_;
  std::vector<Aufruf> aufrufe_;
  std::function<void(const Aufruf&)> vorher_;
  std::map<konv::Dateihandle, std::string> offen_;
  std::vector<Regel> regeln_;
  bool ausgeloest_ = false;
  bool kurz_ = false;  // the failing call is a short write
  std::optional<std::uint64_t> frei_;
  std::optional<std::uint64_t> einheit_;
  std::optional<konv::Dateisystemart> art_;
  std::uint64_t sperre_kostet_ = 0;
  struct Verfaelschungsregel {
    Verfaelschung art;
    std::string pfad;
    std::uint64_t offset;
  };
  std::optional<Verfaelschungsregel> verfaelschung_;
  std::map<konv::Dateihandle, bool> nach_anlegen_;  // opened after the layer created the file
  bool angelegt_ = false;
  bool verfaelscht_ = false;
  bool links_unbekannt_ = false;
};

}  // namespace testhilfe
