// What a file layer keeps beside each open handle (the path it was opened with, the sector
// buffer of a read past the cache), for every thread.
#pragma once

#include <map>
#include <mutex>

#include "conversion/dateisystem.hpp"

namespace konv {

template <class Wert>
class Handle_Tabelle {
 public:
  void merken(Datei_Handle h, Wert wert) {
    const std::lock_guard l(m_);
    werte_[h] = std::move(wert);
  }
  // What was kept for h; Wert{} when nothing was.
  Wert von(Datei_Handle h) {
    const std::lock_guard l(m_);
    const auto it = werte_.find(h);
    return it == werte_.end() ? Wert{} : it->second;
  }
  void vergessen(Datei_Handle h) {
    const std::lock_guard l(m_);
    werte_.erase(h);
  }

 private:
  std::mutex m_;
  std::map<Datei_Handle, Wert> werte_;
};

}  // namespace konv
