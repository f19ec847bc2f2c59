// The main window on the Win32 API: the controls built from the layout table, the shared
// operations and handlers of Formular, and what they ask of the toolkit.
#pragma once

#include <windows.h>

#include <array>
#include <map>

#include "ui/gemeinsam/formular.hpp"
#include "ui/gemeinsam/gestaltung.hpp"
#include "ui/gemeinsam/texte.hpp"

class TForm1 final : public fenster::Formular {
 public:
  TForm1();
  ~TForm1() override;

  // Creates the window and its controls, hidden.
  void erzeugen();
  [[nodiscard]] HWND fenster() const { return h(fenster::Element::Form1); }
  [[nodiscard]] HWND h(fenster::Element e) const { return h_[static_cast<std::size_t>(e)]; }

  void informieren(const std::string& text) override;
  bool fragen(const std::string& text) override;
  [[nodiscard]] bool ist_markiert(fenster::Element optionsfeld) const override;
  void markieren(fenster::Element optionsfeld) override;
  [[nodiscard]] int eintraege(fenster::Element liste) const override;
  void aktivieren(fenster::Element e, bool an) override;
  [[nodiscard]] int breite(fenster::Element e) const override;
  void links_setzen(fenster::Element e, int links) override;
  void seite_zeigen(fenster::Element seite) override;
  void text_setzen(fenster::Element e, std::u16string_view text) override;
  [[nodiscard]] fenster::Groesse bildschirm() const override;
  [[nodiscard]] fenster::Groesse aussen() const override;
  void fenster_setzen(int links, int oben) override;
  void schliessen() override;
  void arbeit_beginnt() override;
  void fortschritt(const fenster::Fortschritt& f) override;
  void arbeit_endet() override;

  void fehler_zeigen(const std::string& text) override;

  // Tab in the help text, before the dialog's keys: Tab types a tab, Shift+Tab and Ctrl+Tab
  // leave it. Wine's IsDialogMessage moves the focus on Tab whatever the control asks for.
  bool tab_im_memo(const MSG& m);

 private:
  static LRESULT CALLBACK fensterprozedur(HWND w, UINT n, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK behaelterprozedur(HWND w, UINT n, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK unterklasse(HWND w, UINT n, WPARAM wp, LPARAM lp, UINT_PTR id,
                                      DWORD_PTR daten);
  LRESULT nachricht(UINT n, WPARAM wp, LPARAM lp);
  LRESULT behaelter(HWND w, UINT n, WPARAM wp, LPARAM lp);
  LRESULT unterklasse(HWND w, UINT n, WPARAM wp, LPARAM lp);

  // The steps of erzeugen.
  void klassen_anmelden(HINSTANCE inst);
  void hauptfenster_anlegen(HINSTANCE inst);
  void steuerelement_anlegen(const fenster::Steuerelement& st, HINSTANCE inst);
  void fokuskette_ordnen();
  void inhalte_setzen();  // the labels' widths, the list of files, the help text
  void schrift_erzeugen();
  void anordnen();  // the aligned controls after a change of size
  void register_ausschneiden();
  void befehl(int id, int code);
  LRESULT farben_setzen(HDC dc, HWND steuerelement);
  HBRUSH pinsel(COLORREF farbe);
  COLORREF hintergrund(fenster::Element e) const;
  COLORREF schriftfarbe(fenster::Element e) const;
  void leiste_zeichnen(HWND w, HDC dc);
  void gruppe_zeichnen(HWND w, HDC dc);
  void zeile_zeichnen(const DRAWITEMSTRUCT& d);
  void rand_zeichnen(HWND w, bool fokus);   // the style's border of the list or an edit
  void kontextmenue(HWND edit, LPARAM wo);  // our own, in German
  void warten();                            // repaints and takes no input but the close
  [[nodiscard]] fenster::Element element(HWND w) const;
  [[nodiscard]] int s(int wert) const;

  std::array<HWND, fenster::element_anzahl> h_{};
  std::map<COLORREF, HBRUSH> pinsel_;
  HFONT schrift_ = nullptr;
  UINT dpi_ = 96;
  // The layout's scale: the density's, or less where the screen is smaller than the window.
  double skala_ = 1.0;
  void skala_bestimmen();
  void neben_ausgerichteten();
  HWND fokus_ = nullptr;  // given back when the window is activated again
  bool beschaeftigt_ = false;
  double anteil_ = -1;  // of the run shown along the bottom of Panel1; negative: none
};
