// The LX200 stream on arbitrary bytes: the targets it hands on are always in range, and
// the answers do not depend on how the bytes were cut into segments.
#include <cmath>
#include <string>

#include "fuzz_support.h"
#include "remote/lx200_protocol.h"

namespace {

// Stands in for the mount behind the protocol: the setters that take a number from the stream
// check its range, and the remaining commands do nothing. It keeps no state, so one object can
// serve both streams without the first run changing the answers of the second.
class CheckingMount : public altaz::remote::Lx200Mount {
 public:
  // Fixed values, so a position query gets the same reply in both runs and a difference can only
  // come from the stream.
  void Position(double& ra, double& dec) override {
    ra = 5.5;
    dec = -12.5;
  }
  void SetTargetRa(double h) override {
    altaz::fuzz::Require(std::isfinite(h) && h >= 0 && h < 24, "a target right ascension within 0..24 h");
  }
  void SetTargetDec(double d) override {
    altaz::fuzz::Require(std::isfinite(d) && d >= -90 && d <= 90, "a target declination within -90..90");
  }
  bool Goto() override { return true; }
  void Sync() override {}
  void StopAll() override {}
  void Move(altaz::remote::Lx200Direction) override {}
  void EndMove(altaz::remote::Lx200Direction) override {}
  void SetRate(altaz::remote::Lx200Rate) override {}
  void Guide(altaz::remote::Lx200Direction, int ms) override {
    altaz::fuzz::Require(ms >= 0 && ms <= 99999, "a guide pulse of 0..99999 ms");
  }
  void Park() override {}
  void Unpark() override {}
  void SetParkHere() override {}
  bool Slewing() override { return false; }
  altaz::remote::Lx200SiteTime SiteTime() override { return {}; }
  void Ignored(std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckingMount mount;
  altaz::remote::Lx200Stream whole, cut;
  std::string at_once, in_two;
  whole.Feed(bytes, mount, at_once);
  // The first input byte also picks the cut. The remainder runs from 0 to size, so either segment
  // may be empty: with 4 bytes and a first byte of 7, 7 % 5 cuts after 2. An empty input has no
  // data[0] to read, hence the test first.
  const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
  cut.Feed(std::string_view(bytes).substr(0, split), mount, in_two);
  cut.Feed(std::string_view(bytes).substr(split), mount, in_two);
  altaz::fuzz::Require(at_once == in_two, "the same answers however the bytes arrive");
  altaz::fuzz::Require(whole.precision() == cut.precision(), "the same precision however the bytes arrive");
  return 0;
}
