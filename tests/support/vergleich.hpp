// Whether a file's content is the complete conversion of an old content.
#pragma once

#include "conversion/satzformate.hpp"
#include "tests/support/testverzeichnis.hpp"

namespace testhilfe {

bool ist_konvertierung(const Bytes& neu, const Bytes& alt, const konv::Altsatz_Layout& format);

}  // namespace testhilfe
