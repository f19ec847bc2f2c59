// What a file layer keeps beside each open handle (the path it was opened with, the sector
// buffer of a read past the cache), for every thread.
#pragma once

#include <map>
#include <mutex>

#include "conversion/dateisystem.hpp"

namespace konv {

template <class Wert>
class Handletabelle {
 public:
  void merken(Dateihandle h, Wert wert) {
    const std::lock_guard l(m_);
    werte_[h] = std::move(wert);
  }
  // What was kept for h; Wert{} when nothing was.
  Wert von(Dateihandle h) {
    const std::lock_guard l(m_);
    const auto it = werte_.find(h);
    return it == werte_.end() ? Wert{} : it->second;
  }
  void vergessen(Dateihandle h) {
    const std::lock_guard l(m_);
    werte_.erase(h);
  }

 private:
  std::mutex m_;
  std::map<Dateihandle, Wert> werte_;
};

}  // namespace konv
