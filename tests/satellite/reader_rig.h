// The prediction files of tests/fixtures/satellite, and a rig that runs one reader on
// them with scripted keys.
#pragma once
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "satellite/prediction_table.h"
#include "support/harness.h"

namespace altaz::testing {

inline std::string SatelliteFixture(const std::string& name) {
  std::ifstream in(std::string(ALTAZ_FIXTURES) + "/satellite/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ReaderRig {
  ReaderRig(void (*reader)(System&, satellite::PassTable&), std::initializer_list<const char*> fixtures) : reader_(reader) {
    for (const char* f : fixtures) rig.fake.dir.Write(f, SatelliteFixture(f));
  }
  // Runs the reader afresh on the keys: true when it returned, false when it was left
  // waiting for a key after the last one.
  bool Load(const std::string& keys) {
    rig.fake.terminal.Type(keys);
    try {
      reader_(rig.sys, table);
      return true;
    } catch (const KeysExhausted&) {
      return false;
    }
  }
  Rig rig;
  satellite::PassTable table;  // what the reader left

 private:
  void (*reader_)(System&, satellite::PassTable&);
};

}  // namespace altaz::testing
