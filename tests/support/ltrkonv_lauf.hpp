// ltrkonv's commands run in this process, on a file layer the test gives, their output kept.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "cli/ausgabe.hpp"
#include "conversion/dateisystem.hpp"

namespace testhilfe {

// A stream that keeps its text; after grenze bytes it takes no more and fails with ursache.
class Textstrom final : public ltrkonv::Strom {
 public:
  explicit Textstrom(std::size_t grenze = std::numeric_limits<std::size_t>::max(),
                     std::string ursache = {})
      : grenze_(grenze), ursache_(std::move(ursache)) {}

  bool schreiben(std::string_view text) override;
  bool leeren() override { return text.size() < grenze_ || grenze_ == voll_; }
  [[nodiscard]] std::string ursache() const override { return ursache_; }

  std::string text;

 private:
  static constexpr std::size_t voll_ = std::numeric_limits<std::size_t>::max();
  std::size_t grenze_;
  std::string ursache_;
};

struct Lauf {
  int status;
  std::string aus, fehler;
};

// The program on argv (argv[0] the program's name as called) through fs.
Lauf ltrkonv_intern(const std::vector<std::string>& argv,
                    konv::Dateisystem& fs = konv::system_dateisystem());
// The same on the words of a command line split as a shell does.
Lauf ltrkonv_intern(const std::string& programm, const std::string& argumente,
                    konv::Dateisystem& fs = konv::system_dateisystem());

}  // namespace testhilfe
