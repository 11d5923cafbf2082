// Who the program is to the desktop and to the user's settings: its names, version and icon,
// and the licence it comes under. Set once, in main, before any window exists.
#pragma once

#include <QIcon>
#include <QString>

// Organisation and application name (they name the settings file), the version, and the icon
// of every window.
void SetProgramIdentity();

QIcon ProgramIcon();

// The licence text the package ships (its copyright file).
QString LicenceText();
