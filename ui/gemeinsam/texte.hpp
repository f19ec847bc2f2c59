// The window's texts that are not captions of the layout: the help text, the boxes, the error
// box's full-stop rule and the messages of a conversion run. UTF-8 throughout.
#pragma once

#include <array>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/satzformate.hpp"
#include "conversion/verzeichniskonvertierung.hpp"

namespace fenster {

// Memo1's text, line by line.
extern const std::array<std::string, 21> hilfetext;
// Below the help text after an empty line: "Version 0.1.0", the program's version.
std::string versionszeile();

// The boxes of information type: caption and buttons (the ampersand marks the access key).
inline constexpr std::string_view informationen = "Informationen";
inline constexpr std::string_view knopf_ok = "OK";
inline constexpr std::string_view knopf_ja = "&Ja";
inline constexpr std::string_view knopf_nein = "&Nein";

inline constexpr std::string_view version_hinweis = "Markieren Sie erst einen Auswahlpunkt.";
inline constexpr std::string_view daten_hinweis = "Keine Daten vorhanden.";
// The question before a run: three lines, each ended by a line feed; 158 characters.
extern const std::string frage;

// The edit controls' context menu as Windows shows it in German: the item (the ampersand marks
// the access key) and the shortcut beside it. A read-only edit offers only Kopieren and Alles
// markieren.
struct Menuepunkt {
  std::string_view text, kuerzel;
};
inline constexpr Menuepunkt menue_rueckgaengig{"&Rückgängig", "Strg+Z"};
inline constexpr Menuepunkt menue_ausschneiden{"&Ausschneiden", "Strg+X"};
inline constexpr Menuepunkt menue_kopieren{"&Kopieren", "Strg+C"};
inline constexpr Menuepunkt menue_einfuegen{"&Einfügen", "Strg+V"};
inline constexpr Menuepunkt menue_loeschen{"&Löschen", "Entf"};
inline constexpr Menuepunkt menue_alles_markieren{"Alles &markieren", "Strg+A"};

// The style and the box shown when it is missing.
inline constexpr std::string_view stil_name = "Lavender Classico";
inline constexpr std::string_view knopf_schliessen = "&Schließen";
std::string stil_fehlt(std::string_view name);

// The error box's text: a full stop appended unless the message is empty or ends in a full
// stop or a character of lower code.
std::string mit_punkt(std::string meldung);

// What the error box shows for a failure that left an event handler: the message with its full
// stop, then, for an I/O error, the file and the cause on a line of their own.
std::string fehlertext(const std::exception& e);
std::string fehlertext();  // a failure of no known kind

// One entry as ltrkonv's text tells it: "a.ltr: 20 Sätze konvertiert und geprüft", with the
// bytes after the last record that were not taken over, or why it was left alone.
std::string eintrag_zeile(const konv::Eintragsergebnis& e, const konv::Altsatzlayout* format);
// An entry the run did not reach because it stopped before it.
std::string nicht_erreicht_zeile(const std::string& name);

// The report file beside the data files, written when the summary cannot name every entry.
inline constexpr std::string_view bericht_name = "Konvertierungsbericht.txt";

// What the summary tells besides the entries.
struct Abschluss {
  std::string originale;   // the folder holding the copies of the originals; empty if none
  std::string codepage;    // the decoding's note (konv::codepage_hinweis), or empty
  bool schliesst = false;  // a close waited for the run
  std::string bericht;     // the report file with every entry; empty if none was written
};

// Every entry that summary leaves out: more than fit a box.
bool bericht_noetig(const std::vector<konv::Eintragsergebnis>& ergebnisse);
// The report file's text: a heading, one line per entry, the summary's figures.
std::string bericht_text(const std::vector<konv::Eintragsergebnis>& ergebnisse,
                         const konv::Altsatzlayout& format, bool version_geschrieben,
                         const std::string& originale);

// What the error box adds when a run stopped: the files already converted, where their
// originals are, and every entry not reached.
std::string abbruch_text(const std::vector<konv::Eintragsergebnis>& ergebnisse,
                         const std::vector<std::string>& nicht_erreicht,
                         const konv::Altsatzlayout& format, const std::string& originale);

// The box after a run: "N Dateien konvertiert und geprüft (M Sätze).", the folder of the
// originals, the first entries left alone with their reasons and how many more there are,
// whether "Version.ver" was written, the code page's note, and a line when a close waited for
// the run. Short enough for a screen of 800x600.
inline constexpr std::size_t unveraendert_zeilen = 10;
inline constexpr std::string_view schliessen_danach =
    "Das Fenster wird nach der Konvertierung geschlossen.";
std::string originale_zeile(std::string ordner);
// mit_liste false: the figures and notes alone (the report file's end).
std::string zusammenfassung(const std::vector<konv::Eintragsergebnis>& ergebnisse,
                            const konv::Altsatzlayout& format, bool version_geschrieben,
                            const Abschluss& abschluss = {}, bool mit_liste = true);

}  // namespace fenster
