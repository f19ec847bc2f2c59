// ltrkonv: converts, checks and shows the data files of a directory from the command line.
#include "cli/befehle.hpp"
#include "cli/plattform.hpp"
#include "conversion/prozessstart.hpp"

int main(int argc, char** argv) {
  konv::nur_systembibliotheken();
  konv::standardkanaele_sichern();
  return ltrkonv::ausfuehren(ltrkonv::programm_argumente(argc, argv));
}
