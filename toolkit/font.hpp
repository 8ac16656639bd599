// Fonts by point size, weight (100 to 900; 400 normal, 700 bold) and underline, in the default
// face of the desktop, neither italic nor struck out.
//
// Each makeFont call makes a font object of its own; copies of a Font share it, and it lives as
// long as any copy or any control drawing with it. A default-constructed Font is no font:
// setting it on a control changes nothing.
#pragma once

#include <memory>
#include <utility>

namespace duoglance::toolkit {

namespace platform {
struct Font;
}

class Font {
public:
    Font() = default;
    // A font the backend made (makeFont, or a control's current font).
    explicit Font(std::shared_ptr<const platform::Font> native) : native_(std::move(native)) {}

    const platform::Font* native() const noexcept { return native_.get(); }

private:
    std::shared_ptr<const platform::Font> native_;
};

// Throws wFontError ("wFont creation failed") for a size or weight no font can have, or when
// the platform cannot make the font.
Font makeFont(double pointSize, int weight, bool underline);

}  // namespace duoglance::toolkit
