// Icons from the program's own resources.
#pragma once

#include <QIcon>
#include <QString>

namespace duoglance::toolkit {

// Every image of the icon group stored at resource (an .ico file in the Qt resources) as one
// icon. Throws wIconError ("wIcon creation failed") when there is no such group or no image.
QIcon loadIconGroup(const QString& resource);

}  // namespace duoglance::toolkit
