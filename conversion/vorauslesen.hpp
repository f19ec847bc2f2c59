// Reading a file from its start in blocks, the next block read while the caller works on the
// last one, so that the medium's time and the caller's overlap.
#pragma once

#include <cstdint>
#include <future>
#include <span>

#include "conversion/dateisystem.hpp"
#include "conversion/sektorlesen.hpp"

namespace konv {

class Vorausleser {
 public:
  // Reads laenge bytes of h in blocks of up to block bytes (a multiple of the sector), into two
  // buffers sized to the file. The next block is read by a thread of its own where the file
  // layer takes reads from two threads at once; else right when it is asked for.
  Vorausleser(Dateisystem& fs, Dateihandle h, std::uint64_t laenge, std::size_t block);
  ~Vorausleser();  // waits for the read under way
  Vorausleser(const Vorausleser&) = delete;
  Vorausleser& operator=(const Vorausleser&) = delete;

  // The next block, valid until the next call; empty after the last. The read's failure leaves
  // here.
  std::span<const unsigned char> naechster();
  // A read returned fewer bytes than the length promised (the file shrank): nothing followed.
  [[nodiscard]] bool kurz() const { return kurz_; }

 private:
  std::size_t lesen(int puffer, std::uint64_t pos);
  void anstossen();

  Dateisystem& fs_;
  Dateihandle h_;
  std::uint64_t laenge_;
  std::size_t block_;
  bool nebenlaeufig_;
  Sektorspeicher puffer_[2];
  int aktuell_ = 1;                     // the buffer the caller holds
  std::uint64_t gelesen_ = 0;           // bytes asked for so far
  std::future<std::size_t> unterwegs_;  // the read into the other buffer
  bool angestossen_ = false;
  bool kurz_ = false;
};

}  // namespace konv
