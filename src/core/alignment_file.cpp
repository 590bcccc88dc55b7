/*
 * Turns the pointing model into lines of plain numbers and back. The numbers carry no names and
 * are known only by their place, so LoadAlignment has to read in exactly the order SaveAlignment
 * writes, and a field added to one must go into the other at the same spot. Loading checks each
 * number against its range as it is read and fills a local model, which replaces
 * sys.pointing_model only after the last term.
 */
#include "core/alignment_file.h"

#include <string>

#include "core/number_text.h"
#include "core/text_file.h"

namespace altaz::core {

namespace {

double RangedReal(TextReader& in, const Range& range, const char* what) {
  // The line is noted before the read, so that a report names the place where the number was
  // looked for even if reading moves the reader on.
  const int line = in.line();
  const double v = in.ReadReal();
  CheckFileRange(kAlignmentFile, line, v, range, what);
  return v;
}

// The range is checked on the long, before the narrowing to int, so a number too large for an int
// is refused and not cut to one that might pass.
int RangedInteger(TextReader& in, const Range& range, const char* what) {
  const int line = in.line();
  const long v = in.ReadInteger();
  CheckFileRange(kAlignmentFile, line, static_cast<double>(v), range, what);
  return static_cast<int>(v);
}

constexpr Range kCountRange{0, static_cast<double>(kMaxAlignmentPoints)};
constexpr Range kTrueAzimuth{0, 360};
constexpr Range kMountAltitude{-180, 180};
// The mount's azimuth may run past a full turn: 725 is accepted here, while a true azimuth ends at
// 360.
constexpr Range kMountAzimuth{-1.0e6, 1.0e6};
// No mount is built further off square than this; an index may be anything within a turn.
constexpr Range kIndexRange{-360, 360};
constexpr Range kShapeRange{-30, 30};

}  // namespace

void LoadAlignment(System& sys) {
  // Emptied before the file test, so that the early return leaves no model from before.
  sys.pointing_model = {};
  if (!sys.platform.files.Resolve(kAlignmentFile)) return;
  TextReader in(sys.platform.files, kAlignmentFile);
  PointingModel model;
  const int count = RangedInteger(in, kCountRange, "the number of points");
  in.ReadLn();
  for (int i = 0; i < count; ++i) {
    AlignmentPoint p;
    p.day = RangedInteger(in, {1, 31}, "the day");
    p.month = RangedInteger(in, {1, 12}, "the month");
    p.year = RangedInteger(in, {1980, 9999}, "the year");
    p.hour = RangedInteger(in, {0, 23}, "the hour");
    p.minute = RangedInteger(in, {0, 59}, "the minute");
    p.second = RangedInteger(in, {0, 59}, "the second");
    p.true_alt = RangedReal(in, kAltitudeRange, "the true altitude");
    p.true_az = RangedReal(in, kTrueAzimuth, "the true azimuth");
    p.mount_alt = RangedReal(in, kMountAltitude, "the mount's altitude");
    p.mount_az = RangedReal(in, kMountAzimuth, "the mount's azimuth");
    in.ReadLn();
    model.points.push_back(p);
  }
  // The terms are read even for a count of 0, when the loop above makes no pass.
  auto& t = model.terms;
  t.alt_index = RangedReal(in, kIndexRange, "the altitude index");
  t.az_index = RangedReal(in, kIndexRange, "the azimuth index");
  t.tilt_north = RangedReal(in, kShapeRange, "the tilt towards North");
  t.tilt_east = RangedReal(in, kShapeRange, "the tilt towards East");
  t.cone = RangedReal(in, kShapeRange, "the cone");
  t.axis_skew = RangedReal(in, kShapeRange, "the axis skew");
  sys.pointing_model = std::move(model);
}

void SaveAlignment(System& sys) {
  const auto& model = sys.pointing_model;
  TextWriter out;
  out.WriteInteger(static_cast<long>(model.points.size())), out.WriteLn();
  for (const auto& p : model.points) {
    for (int v : {p.day, p.month, p.year, p.hour, p.minute, p.second}) {
      out.WriteInteger(v);
      out.Write(" ");
    }
    for (double v : {p.true_alt, p.true_az, p.mount_alt}) {
      out.WriteScientific(v);
      out.Write(" ");
    }
    out.WriteScientific(p.mount_az);
    out.WriteLn();
  }
  const auto& t = model.terms;
  bool first = true;
  for (double v : {t.alt_index, t.az_index, t.tilt_north, t.tilt_east, t.cone, t.axis_skew}) {
    if (!first) out.Write(" ");
    out.WriteScientific(v);
    first = false;
  }
  out.WriteLn();
  out.Save(sys.platform.files, kAlignmentFile);
}

}  // namespace altaz::core
