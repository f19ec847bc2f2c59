// The text normaliser of the record mapping: a multi-line edit control whose whole text is set
// and read back. The window has its own; Speichermemo serves everywhere else.
#pragma once

#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace konv {

class Memokapazitaetsfehler : public std::runtime_error {
 public:
  Memokapazitaetsfehler() : std::runtime_error("Text überschreitet Memo-Kapazität") {}
};

class Memo {
 public:
  virtual ~Memo() = default;
  // Sets the whole text; a text the control cannot hold fails with Memokapazitaetsfehler.
  virtual void text_setzen(std::u16string_view text) = 0;
  // The whole text: what was set, up to its first NUL.
  virtual std::u16string_view text() = 0;
};

class Speichermemo final : public Memo {
 public:
  explicit Speichermemo(std::size_t kapazitaet = std::numeric_limits<std::size_t>::max())
      : kapazitaet_(kapazitaet) {}

  void text_setzen(std::u16string_view text) override {
    if (text.size() > kapazitaet_) throw Memokapazitaetsfehler();
    text_.assign(text.substr(0, text.find(u'\0')));
  }
  std::u16string_view text() override { return text_; }

 private:
  std::size_t kapazitaet_;
  std::u16string text_ = u"Memo2";
};

}  // namespace konv
