// Where a picture control draws a view of its bitmap.
#pragma once

namespace duoglance::toolkit {

// The bitmap's whole rectangle mapped onto the control, in the control's pixels: it may reach
// past the control's edges (only what falls inside is drawn) or leave part of the control empty.
struct Placement {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool smooth = true;  // filtered when scaled; false draws every bitmap pixel as a sharp block

    friend bool operator==(const Placement&, const Placement&) = default;
};

}  // namespace duoglance::toolkit
