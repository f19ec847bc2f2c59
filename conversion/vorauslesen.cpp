/*
 * Reads a file front to back in blocks through two sector-sized buffers in turn: naechster hands
 * out one block and starts reading the next into the other buffer, on its own thread where the
 * file system allows and the file exceeds one block, otherwise on the next call.
 */
#include "conversion/vorauslesen.hpp"

#include <algorithm>
#include <system_error>

namespace konv {

namespace {

// The file's length in whole sectors, at least one sector and at most block.
std::size_t puffer_groesse(std::uint64_t laenge, std::size_t block) {
  const std::uint64_t ganz = (laenge + sektor - 1) / sektor * sektor;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(ganz, sektor, block));
}

}  // namespace

Vorausleser::Vorausleser(Dateisystem& fs, Dateihandle h, std::uint64_t laenge, std::size_t block)
    : fs_(fs),
      h_(h),
      laenge_(laenge),
      block_(puffer_groesse(laenge, block)),
      nebenlaeufig_(fs.nebenlaeufig_lesbar() && laenge > block_),
      // A file of one block needs no second buffer.
      puffer_{Sektorspeicher(block_), Sektorspeicher(laenge > block_ ? block_ : sektor)} {}

// A pending read writes into puffer_ through this object, so it must finish first.
Vorausleser::~Vorausleser() {
  if (unterwegs_.valid()) unterwegs_.wait();
}

std::size_t Vorausleser::lesen(int puffer, std::uint64_t pos) {
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block_, laenge_ - pos));
  return fs_.lesen(h_, pos, {puffer_[puffer].bytes(), n});
}

void Vorausleser::anstossen() {
  angestossen_ = false;
  if (gelesen_ >= laenge_) return;
  const int ziel = 1 - aktuell_;
  const std::uint64_t pos = gelesen_;
  if (nebenlaeufig_) try {
      unterwegs_ = std::async(std::launch::async, [this, ziel, pos] { return lesen(ziel, pos); });
    } catch (const std::system_error&) {
      nebenlaeufig_ = false;  // no thread to be had: read when asked
    }
  angestossen_ = true;
}

std::span<const unsigned char> Vorausleser::naechster() {
  if (!angestossen_) anstossen();
  if (!angestossen_) return {};
  const std::uint64_t pos = gelesen_;
  const auto erwartet = static_cast<std::size_t>(std::min<std::uint64_t>(block_, laenge_ - pos));
  const int ziel = 1 - aktuell_;
  // The count of the pending read, or a read done now when no thread carries one.
  const std::size_t n = unterwegs_.valid() ? unterwegs_.get() : lesen(ziel, pos);
  aktuell_ = ziel;
  gelesen_ += n;
  if (n < erwartet) {
    kurz_ = true;
    gelesen_ = laenge_;  // nothing after a short read
  }
  anstossen();  // the next block while the caller works on this one
  return {puffer_[aktuell_].bytes(), n};
}

}  // namespace konv
