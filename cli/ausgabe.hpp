// The output of ltrkonv: two streams the caller gives (the process's stdout and stderr, or a
// test's text). Every write to the output stream is checked: after the first failure nothing
// more is written there, and abschliessen tells the cause.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ltrkonv {

class Strom {
 public:
  virtual ~Strom() = default;
  // false when not all of text went out; ursache then tells why.
  virtual bool schreiben(std::string_view text) = 0;
  virtual bool leeren() = 0;
  // The cause of the last failure in German words.
  [[nodiscard]] virtual std::string ursache() const = 0;
  // A terminal shows the progress line, cut to its columns.
  [[nodiscard]] virtual bool terminal() const { return false; }
  [[nodiscard]] virtual std::size_t spalten() const { return 80; }
};

// The process's standard output and standard error.
Strom& standardausgabe();
Strom& standardfehler();

class Ausgabe {
 public:
  Ausgabe(Strom& aus, Strom& fehler) : aus_(aus), fehler_(fehler) {}

  // Text for the output, buffered.
  void ausgeben(std::string_view text);
  // What the output holds, written out.
  void leeren();
  // A line "ltrkonv: text" on the error stream, after what the output holds.
  void fehlermeldung(std::string_view text);
  // Text on the error stream as it stands (the progress line, a hint).
  void fehlertext(std::string_view text);
  // The last flush; the cause in German words when any output was lost.
  std::optional<std::string> abschliessen();

  [[nodiscard]] const Strom& fehlerstrom() const { return fehler_; }

 private:
  Strom& aus_;
  Strom& fehler_;
  std::optional<std::string> verloren_;  // the cause of the first failed write
};

}  // namespace ltrkonv
