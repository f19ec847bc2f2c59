// A request to stop a running conversion: SIGINT, SIGTERM and SIGHUP (Windows: Ctrl-C,
// Ctrl-Break, closing the console), or a call of abbruch_anfordern. The conversion looks at it
// after every record and puts the current file back.
#pragma once

namespace konv {

void abbruch_anfordern() noexcept;
[[nodiscard]] bool abbruch_angefordert() noexcept;
void abbruch_zuruecksetzen() noexcept;

// While it lives, those signals request a stop instead of ending the process, and SIGPIPE and
// SIGXFSZ are ignored, so that neither a closed output nor a file-size limit stops a conversion
// half-way: the write fails and the file is put back.
class Abbruchwaechter {
 public:
  Abbruchwaechter();
  ~Abbruchwaechter();
  Abbruchwaechter(const Abbruchwaechter&) = delete;
  Abbruchwaechter& operator=(const Abbruchwaechter&) = delete;

 private:
  // The system's side, in abbruch_posix.cpp or abbruch_win32.cpp: the first guard takes the
  // signals over, the last gives them back.
  static void signale_uebernehmen();
  static void signale_zurueckgeben();
};

}  // namespace konv
