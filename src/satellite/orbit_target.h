// A pass from the orbit model as the tracking run uses it: the satellite's place in the
// site's sky at a time on the prediction table's scale.
#pragma once
#include <optional>

#include "orbit/pass_search.h"

namespace altaz::satellite {

struct OrbitTarget {
  orbit::Orbit* orbit = nullptr;
  orbit::SiteLocation site;
  double jd_at_table_zero = 0;  // Julian date (UTC) of 0 h on the table's time scale

  // The look angles at a table time (hours); nothing when the model gives no finite place.
  std::optional<orbit::LookAngles> At(double table_hours) const;
};

}  // namespace altaz::satellite
