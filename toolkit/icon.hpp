// Icons from the program's own resources.
//
// The program's icon group is put into its resources by the build
// (duoglance_add_program_icon in CMake); an Icon holds every image of it, for the window
// system to pick the size it shows. A default-constructed Icon is no icon.
#pragma once

#include <memory>
#include <utility>

namespace duoglance::toolkit {

namespace platform {
struct Icon;
}

class Icon {
public:
    Icon() = default;
    explicit Icon(std::shared_ptr<const platform::Icon> native) : native_(std::move(native)) {}

    const platform::Icon* native() const noexcept { return native_.get(); }

private:
    std::shared_ptr<const platform::Icon> native_;
};

// The first icon group of the program's resources. Throws wIconError ("wIcon creation failed")
// when there is no such group or it holds no image.
Icon loadProgramIcon();

}  // namespace duoglance::toolkit
